#!/bin/sh
# Compares what a built library exports, and on Windows what it imports, with what it must:
#
#   check_exports.sh tarnixmouse-win64|tarnixmouse-win32 OBJDUMP DLL SYSTEM_DLL_DIR
#   check_exports.sh tarnixmouse-linux|tarnixsim-linux NM SO
#
# SYSTEM_DLL_DIR holds Wine's builds of the Windows DLLs, whose export tables stand in for
# Windows': Wine loads a DLL whose import cannot be resolved (the call faults later), where
# Windows refuses to load it, so every imported name is looked up here.
set -eu

kind=$1
tool=$2
binary=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The natives of ovenna.tarnix.mouse.TarnixMultiMouseEventSource with the bytes of their
# arguments on x86, which the stdcall decoration carries.
natives() {
  cat <<'TABLE'
init 12
getEvents 8
gainedFocus 8
terminate 8
setLocation 24
setMotionConstraint__IIIIII 32
setMotionConstraint__IIIIIII 36
unsetMotionConstraint__ 8
unsetMotionConstraint__I 12
setClickCountTimeSpan 16
getClickCountTimeSpan 8
getMouseIdentity 20
followMice 8
deliverInBatches 12
setPointerSpeed 16
initWithoutWindow 8
TABLE
}
# The natives of the Java API's own classes beside it: class, method, bytes of arguments on x86.
own_natives() {
  cat <<'TABLE'
LibraryLifetime renewLibrary 8
LibraryDiagnostics hook 8
LibraryDiagnostics inputSystem 8
NativeWindows bindWindow 16
NativeWindows setAccess 12
NativeWindows clientSize 20
NativeWindows openFocusWatch 16
NativeWindows hasFocus 16
NativeWindows awaitFocusChange 20
NativeWindows wakeFocusWatch 16
NativeWindows closeFocusWatch 16
TABLE
}
source_class=Java_ovenna_tarnix_mouse_TarnixMultiMouseEventSource_
own_prefix=Java_ovenna_tarnix_mouse_
sim_class=Java_ovenna_tarnix_mouse_sim_SimulatedMice_

case $kind in
  tarnixmouse-win64)
    natives | awk -v c=$source_class '{ print c $1 }'
    own_natives | awk -v c=$own_prefix '{ print c $1 "_" $2 }'
    printf '%s\n' JNI_OnLoad JNI_OnUnload ;;
  tarnixmouse-win32)
    natives | awk -v c=$source_class '{ print "_" c $1 "@" $2 }'
    own_natives | awk -v c=$own_prefix '{ print "_" c $1 "_" $2 "@" $3 }'
    printf '%s\n' _JNI_OnLoad@8 _JNI_OnUnload@8 ;;
  tarnixmouse-linux)
    natives | awk -v c=$source_class '{ print c $1 }'
    own_natives | awk -v c=$own_prefix '{ print c $1 "_" $2 }'
    printf '%s\n' JNI_OnLoad JNI_OnUnload ;;
  tarnixsim-linux)
    for m in plugIn unplug move scroll setButtons fail calls window advanceClock awaitIdle setForeground; do
      echo "$sim_class$m"
    done
    echo tarnixsimPlatform
    echo tarnixsimSetWindowInspector ;;
  *) echo "unknown kind $kind" >&2; exit 2 ;;
esac | sort >"$work/expected"

# objdump -p: the export names follow "[Ordinal/Name Pointer] Table" up to a blank line.
pe_exports() {
  "$tool" -p "$1" | awk '
    /^\[Ordinal\/Name Pointer\] Table/ { on = 1; next }
    on && /^[ \t]*$/ { on = 0 }
    on { print $NF }'
}

# objdump -p: "DLL Name: X", then one line per imported function: vma, hint, name. An import by
# ordinal has no name and is printed as such, which the checks below refuse.
pe_imports() {
  "$tool" -p "$1" | awk '
    /^[ \t]*DLL Name:/ { dll = tolower($3); next }
    dll != "" && /^[ \t]*vma:/ { on = 1; next }
    on && /^[ \t]*$/ { on = 0; dll = ""; next }
    on { print dll, $NF }'
}

status=0
fail() { echo "$kind: $*"; status=1; }

case $kind in
  *-win*)
    pe_exports "$binary" | sort >"$work/actual"
    ;;
  *)
    # __bss_start, _edata and _end are made by the linker for every shared object.
    "$tool" -D --defined-only "$binary" | awk '{ print $NF }' |
      grep -vx -e __bss_start -e _edata -e _end | sort >"$work/actual" || true
    ;;
esac

if ! cmp -s "$work/expected" "$work/actual"; then
  fail "exports differ from the expected ones (- expected, + built):"
  diff -u "$work/expected" "$work/actual" | tail -n +3
fi

case $kind in
  *-win*)
    dlldir=$4
    [ -f "$dlldir/kernel32.dll" ] || { fail "no Windows DLLs in $dlldir"; exit 1; }
    pe_imports "$binary" >"$work/imports"
    [ -s "$work/imports" ] || fail "no imports found"
    cut -d' ' -f1 "$work/imports" | sort -u >"$work/dlls"
    while read -r dll; do
      # Only the system and DirectInput: libstdc++, libgcc and winpthreads are linked in.
      case $dll in
        kernel32.dll | user32.dll | advapi32.dll | ole32.dll | msvcrt.dll | ucrtbase.dll | \
          api-ms-win-*.dll | dinput8.dll) ;;
        *) fail "imports $dll, which is no Windows system DLL" ; continue ;;
      esac
      file=$(find "$dlldir" -maxdepth 1 -iname "$dll" | head -n 1)
      if [ -z "$file" ]; then
        fail "imports $dll, which Wine does not have either"
        continue
      fi
      pe_exports "$file" | sort -u >"$work/provided"
      awk -v d="$dll" '$1 == d { print $2 }' "$work/imports" | sort -u >"$work/wanted"
      comm -23 "$work/wanted" "$work/provided" | while read -r name; do
        echo "$kind: imports $name from $dll, which does not export it"
      done | tee "$work/missing"
      [ -s "$work/missing" ] && status=1
    done <"$work/dlls"
    if [ "$(awk '$1 == "dinput8.dll" { print $2 }' "$work/imports")" != DirectInput8Create ]; then
      fail "should import exactly DirectInput8Create from dinput8.dll, imports:" \
        "$(awk '$1 == "dinput8.dll" { print $2 }' "$work/imports" | tr '\n' ' ')"
    fi
    ;;
esac

[ $status -eq 0 ] && echo "$kind: $(wc -l <"$work/actual") exports as expected"
exit $status
