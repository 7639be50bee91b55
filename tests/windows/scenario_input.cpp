#include "scenario_input.h"

namespace harness {

void send(std::vector<INPUT> inputs) {
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

std::string describe(const std::vector<jint>& a) {
    std::string s;
    for (jint v : a) s += (s.empty() ? "" : ",") + std::to_string(v);
    return "(" + s + ")";
}

void expectEvents(Scenario& s, const char* what, std::vector<INPUT> inputs,
                  std::initializer_list<Event> expected) {
    const size_t mark = s.jni.calls().size();
    send(std::move(inputs));
    const bool arrived = pumpUntil([&] { return s.jni.calls().size() >= mark + expected.size(); });
    s.pumpQuiet();
    const std::vector<JavaCall> calls = s.jni.calls();
    const size_t got = calls.size() - mark;
    s.check(arrived && got == expected.size(), "%s: %u callbacks, not %u", what,
            static_cast<unsigned>(got), static_cast<unsigned>(expected.size()));
    size_t i = mark;
    for (const Event& e : expected) {
        if (i >= calls.size()) break;
        const JavaCall& c = calls[i++];
        const std::vector<jint> want = {e.kind, e.buttons, e.x, e.y, e.z, e.clickCount, 0};
        s.check(c.method == "generateMouseEvent" && c.args == want,
                "%s: callback %u is %s%s, not generateMouseEvent%s", what,
                static_cast<unsigned>(i - mark - 1), c.method.c_str(), describe(c.args).c_str(),
                describe(want).c_str());
        s.check(c.thread == s.pumpThread(), "%s: a callback on thread %lu, not the pump's", what,
                c.thread);
    }
}

}  // namespace harness
