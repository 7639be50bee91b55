// The floor a benchmark of the X Input 2 path compares the library with: a bare xcb reader of the
// same stream, on a connection and a thread of its own, that selects the raw events of every
// device on the root and only counts them. Include it before Xlib: its macros (None, Status,
// Bool) would break the C++ headers.
#pragma once

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <thread>

namespace tarnix::bench {

// Each slave's raw events are counted: a master pointer repeats its slaves' under its own id.
// `sample`, if given, runs on the reader's thread after each batch, and what it returns (the
// thread's CPU time, its heap allocations) is published as sampled().
class BareReader {
public:
    using Sample = int64_t (*)();

    explicit BareReader(const char* display, Sample sample = nullptr) : sample_(sample) {
        c_ = xcb_connect(display, nullptr);
        stop_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (xcb_connection_has_error(c_) || stop_ < 0) return;
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c_, &xcb_input_id);
        if (ext == nullptr || !ext->present) return;
        opcode_ = ext->major_opcode;
        std::free(xcb_input_xi_query_version_reply(c_, xcb_input_xi_query_version(c_, 2, 2), nullptr));
        struct {
            xcb_input_event_mask_t head;
            uint32_t bits;
        } mask = {{XCB_INPUT_DEVICE_ALL, 1},
                  XCB_INPUT_XI_EVENT_MASK_RAW_MOTION | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS |
                      XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE};
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        xcb_generic_error_t* error =
            xcb_request_check(c_, xcb_input_xi_select_events_checked(c_, root, 1, &mask.head));
        if (error != nullptr) {
            std::free(error);
            return;
        }
        ok_ = true;
        thread_ = std::thread([this] { run(); });
    }
    ~BareReader() {
        if (thread_.joinable()) {
            const uint64_t one = 1;
            [[maybe_unused]] ssize_t n = write(stop_, &one, sizeof one);
            thread_.join();
        }
        if (stop_ >= 0) close(stop_);
        xcb_disconnect(c_);
    }
    BareReader(const BareReader&) = delete;
    BareReader& operator=(const BareReader&) = delete;

    bool ok() const { return ok_; }
    // The reader thread's id, 0 until it runs.
    pid_t tid() const { return tid_.load(std::memory_order_acquire); }
    int64_t sampled() const { return sampled_.load(std::memory_order_acquire); }

    std::atomic<int64_t> reports{0};
    std::atomic<int64_t> buttons{0};
    // CLOCK_MONOTONIC of the last report's arrival, in ns.
    std::atomic<int64_t> lastNs{0};

private:
    static int64_t monotonicNs() {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }

    void run() {
        tid_.store(static_cast<pid_t>(syscall(SYS_gettid)), std::memory_order_release);
        for (;;) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
                if ((e->response_type & 0x7F) == XCB_GE_GENERIC) {
                    const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(e);
                    const auto* raw = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(e);
                    if (ge->extension == opcode_ && raw->deviceid == raw->sourceid) {
                        if (ge->event_type != XCB_INPUT_RAW_MOTION) buttons.fetch_add(1, std::memory_order_relaxed);
                        reports.fetch_add(1, std::memory_order_relaxed);
                        lastNs.store(monotonicNs(), std::memory_order_release);
                    }
                }
                std::free(e);
            }
            if (sample_ != nullptr) sampled_.store(sample_(), std::memory_order_release);
            if (xcb_connection_has_error(c_)) return;
            pollfd fds[2] = {{xcb_get_file_descriptor(c_), POLLIN, 0}, {stop_, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
            if (fds[1].revents & POLLIN) return;
        }
    }

    xcb_connection_t* c_ = nullptr;
    int stop_ = -1;
    uint8_t opcode_ = 0;
    bool ok_ = false;
    const Sample sample_;
    std::atomic<int64_t> sampled_{0};
    std::atomic<pid_t> tid_{0};
    std::thread thread_;
};

}  // namespace tarnix::bench
