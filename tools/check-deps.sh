#!/usr/bin/env bash
# Proves the package lists of tools/install-deps.sh against what the project really uses: every
# header, library, CMake package and program that a configured build found (its CMakeCache.txt) and
# every program that the scripts and the tests call is mapped to its Debian package (dpkg -S), and
# the check fails, naming the file and its package, when that package is neither in the right list
# nor pulled in by a listed package. What building needs counts against the run list (./run must
# build); what only the tests, benchmarks and tools use counts against the test list.
# The mapping reads dpkg's database and apt's package index only, so the same tree gives the same
# answer on any machine where those agree, whatever else happens to be installed.
#
# Then each of those programs runs once (--version or the like), and the check fails, naming the
# program and its package, when it cannot start because a library that it loads is missing: a
# package can ship a program without depending on everything that the program loads.
#
# Usage: check-deps.sh [--verbose] [--drop PACKAGE]... [--unload SONAME] [BUILD_DIR]
#                                                     (BUILD_DIR defaults to build/release)
#   --drop PACKAGE   check as if PACKAGE were missing from both lists; ./test uses it to show that
#                    the check fails when a needed package is dropped.
#   --unload SONAME  run each program that loads the library SONAME itself (libxfconf-0.so.3) from
#                    a copy whose reference to it names a file that does not exist, as if the
#                    library were not installed; shows that the run check fails then.
#   --verbose        print each file with its package and what uses it.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."

drops=()
unload=
verbose=0
build=build/release
usage="usage: $0 [--verbose] [--drop PACKAGE]... [--unload SONAME] [BUILD_DIR]"
while [[ $# -gt 0 ]]; do
    case "$1" in
        --drop) drops+=("$2"); shift 2 ;;
        --unload) unload=$2; shift 2 ;;
        --verbose) verbose=1; shift ;;
        -*) echo "$usage" >&2; exit 2 ;;
        *) build=$1; shift ;;
    esac
done
cache=$build/CMakeCache.txt
if [[ ! -f $cache ]]; then
    echo "check-deps: $cache is missing: configure the build first" >&2
    exit 2
fi
# Programs are looked up where Debian installs them, not in a PATH that a person or a tool extended.
export PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C
work=$build/check-deps
mkdir -p "$work"

# --- The lists, and what each pulls in ------------------------------------------------------------

list_of() {
    local package drop
    for package in $(tools/install-deps.sh --list "$1"); do
        for drop in "${drops[@]}"; do [[ $package == "$drop" ]] && continue 2; done
        echo "$package"
    done
}

if ! compgen -G '/var/lib/apt/lists/*_Packages*' >/dev/null; then
    echo "check-deps: apt knows no package index yet; running apt-get update"
    sudo_cmd=()
    [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
fi

# The packages that every Debian system has (Essential or priority required in the package index:
# what mmdebstrap --variant=minbase installs), the listed packages, and everything these depend on.
# The index, not dpkg's database: dpkg keeps the priority that the tool which installed a package
# gave it, often the one in the package's own control file (apt calls itself important there, and
# a minimal Debian 12 records it so, though the archive makes it required). Kept per list, package
# index and version of this script, so the second call in a run (and a later run) reads a file.
closure_of() {
    local packages key file
    packages=$(list_of "$1" | sort -u)
    key=$( (echo "$packages"; stat -c '%n %Y %s' /var/lib/apt/lists/*_Packages* 2>/dev/null; cat tools/check-deps.sh) |
        sha256sum | cut -c1-16)
    file=$work/closure-$key
    if [[ ! -s $file ]]; then
        packages+=$'\n'$(apt-cache dumpavail | awk '/^Package: / { p = $2 } /^(Essential: yes|Priority: required)$/ { print p }')
        # shellcheck disable=SC2086 # one package a word
        apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
            --no-replaces --no-enhances $packages | grep -v '^[[:space:]]' | sed 's/:.*//' | sort -u >"$file.$$"
        mv "$file.$$" "$file"
    else
        touch "$file"
    fi
    echo "$file"
}
# Closures of lists (and package indexes) not seen for a week go.
find "$work" -name 'closure-*' -mtime +7 -delete
declare -A closure
closure[run]=$(closure_of run)
closure[test]=$(closure_of test)

# --- What the build found (CMakeCache.txt) ---------------------------------------------------------

# Entries that only the tests' configuration looks up (tests/, and the GTest and Qt6Test look-ups
# of CMakeLists.txt): ./run configures without them.
test_only='^(GTest_DIR|GTEST_[A-Z_]*|Qt6Test_DIR|ZLIB_[A-Z_]*|pkgcfg_lib_GLIB_.*|GLIB)$'
# Found when present but needed by nothing: the optional format target, bench/CMakeLists.txt's QUIET
# look-up of Google Benchmark that no target links, and GLU, EGL and GLES, which CMake's FindOpenGL
# looks for beside the libraries that Qt needs (GL, GLX, OpenGL).
unneeded='^(CLANG_FORMAT|benchmark_DIR|OPENGL_(glu|egl|gles2|gles3)_LIBRARY|OPENGL_(EGL|GLES2|GLES3)_INCLUDE_DIR)$'
# The header that a find module's *_INCLUDE_DIR stands for, where that folder is shared.
declare -A header_of=(
    [JPEG_INCLUDE_DIR]=jpeglib.h [ZLIB_INCLUDE_DIR]=zlib.h [Vulkan_INCLUDE_DIR]=vulkan/vulkan.h
    [OPENGL_INCLUDE_DIR]=GL/gl.h [OPENGL_EGL_INCLUDE_DIR]=EGL/egl.h [OPENGL_GLX_INCLUDE_DIR]=GL/glx.h
)

items=() # "list<TAB>file<TAB>what uses it"
add() { items+=("$1"$'\t'"$2"$'\t'"$3"); }
list_for() { [[ $1 =~ $test_only ]] && echo test || echo run; }

while IFS= read -r line; do
    [[ $line =~ ^([A-Za-z0-9_.+-]+):([A-Z]+)=(.*)$ ]] || continue
    name=${BASH_REMATCH[1]} type=${BASH_REMATCH[2]} value=${BASH_REMATCH[3]}
    [[ -z $value || $value == *-NOTFOUND || $value != /* || $name == CMAKE_INSTALL_* ]] && continue
    [[ $name =~ $unneeded ]] && continue
    what="CMake cache $name"
    if [[ $type == FILEPATH || $name == CMAKE_COMMAND ]]; then
        add "$(list_for "$name")" "$value" "$what"
    elif [[ $type == PATH && $name == *_INCLUDE_DIR ]]; then
        if [[ -n ${header_of[$name]:-} ]]; then
            add "$(list_for "$name")" "$value/${header_of[$name]}" "$what"
        elif [[ $value != /usr/include && $value != /usr/include/*-linux-gnu ]]; then
            add "$(list_for "$name")" "$value" "$what"
        fi
    elif [[ $type == PATH && $name == *_DIR ]]; then
        # A CMake package's folder: its config file names the package that ships it.
        package=${name%_DIR}
        for config in "$value/${package}Config.cmake" "$value/${package,,}-config.cmake"; do
            [[ -f $config ]] && { add "$(list_for "$name")" "$config" "$what"; break; }
        done
    fi
done <"$cache"

# pkg-config modules: their .pc files.
pkg_config=$(sed -n 's/^PKG_CONFIG_EXECUTABLE:FILEPATH=//p' "$cache")
while IFS= read -r line; do
    [[ $line =~ ^__pkg_config_arguments_([A-Za-z0-9_]+):INTERNAL=(.*)$ ]] || continue
    prefix=${BASH_REMATCH[1]}
    IFS=';' read -ra arguments <<<"${BASH_REMATCH[2]}"
    for module in "${arguments[@]}"; do
        case "$module" in REQUIRED | QUIET | IMPORTED_TARGET | GLOBAL | NO_CMAKE_*) continue ;; esac
        module=${module%%[<>=]*}
        dir=$("$pkg_config" --variable=pcfiledir "$module" 2>/dev/null) || dir=
        if [[ -z $dir ]]; then
            echo "check-deps: pkg-config does not find $module (CMake cache $prefix)" >&2
            exit 1
        fi
        add "$(list_for "$prefix")" "$dir/$module.pc" "pkg-config module $module ($prefix)"
    done
done <"$cache"

# Qt platform plugins that the program loads at run time (no link names them): X11, and Wayland in a
# session without an X server (src/app/PlatformChoice.cpp).
qt_plugins=$(/usr/lib/qt6/bin/qtpaths6 --plugin-dir 2>/dev/null || true)
if [[ -z $qt_plugins ]]; then
    echo "check-deps: qtpaths6 (qt6-base-dev-tools) does not tell where Qt's plugins are" >&2
    exit 1
fi
for plugin in libqxcb.so libqwayland-generic.so; do
    add run "$qt_plugins/platforms/$plugin" "Qt platform plugin $plugin, loaded by the program (src/app/PlatformChoice.cpp)"
done

# --- Programs the scripts, the tests and the program call --------------------------------------------

# Words that a shell line runs: the first word of each command, past assignments, expansions,
# keywords (a for, select or case line names no command) and the wrappers exec/env/command/nohup, and the command after runuser's "--". Comments
# and the lines inside a multi-line single-quoted string (data such as install-deps.sh's lists)
# are left out, and so are quoted strings without a command substitution (messages, awk programs).
shell_commands() {
    awk '{
            started_inside = sq
            out = ""
            for (i = 1; i <= length($0); i++) {
                c = substr($0, i, 1)
                if (sq) { if (c == "\047") sq = 0; out = out c; continue }
                if (c == "\\") { out = out substr($0, i, 2); i++; continue }
                if (dq) { if (c == "\"") dq = 0; out = out c; continue }
                if (c == "\047") sq = 1
                else if (c == "\"") dq = 1
                else if (c == "#" && (i == 1 || substr($0, i - 1, 1) ~ /[ \t]/)) break
                out = out c
            }
            print started_inside ? "" : out
        }' "$1" |
        sed -E -e "s/'[^']*'/''/g" -e 's/"([^"$`\\]|\$[^(])*"/""/g' |
        sed -E -e 's/&&|\|\||[|;`]|\$\(|\(/\n/g' |
        sed -E -e 's/^[[:space:]]*[^[:space:]()]*\)[[:space:]]/ /' -e 's/[[:space:]]--[[:space:]]/\n/' |
        awk '{
            for (i = 1; i <= NF; i++) {
                w = $i
                if (w ~ /^(for|select|case|function)$/) break
                if (w ~ /^(if|then|else|elif|fi|do|done|while|until|for|in|case|esac|!|exec|env|command|nohup|time|\{|\})$/) continue
                if (w ~ /^(""|\047\047)$/ || w ~ /^[A-Za-z_][A-Za-z0-9_]*=/ || w ~ /^["\047]?\$/ || w ~ /^-/) continue
                print w; break
            }
        }'
}
# "file<TAB>literal" for the string literals of C++ and Python sources (one grep for all of them).
literals() {
    grep -oHE '"[^"\\]*"' "$@" | sed -E 's/:"(.*)"$/\t\1/' || true
}
# Literals that look like a program name but are not run as one.
not_programs='^(red)$' # a skin name (tests/core/IniFileTest)

# The programs where Debian installs them, found once: a lookup per word would fork thousands of
# times. Builtins and keywords come first, as in the shell.
declare -A program_path
for path in /usr/sbin/* /usr/bin/* /sbin/* /bin/*; do
    name=${path##*/}
    [[ -z ${program_path[$name]:-} && -x $path && ! -d $path ]] && program_path[$name]=$path
done
while IFS= read -r name; do program_path[$name]=; done < <(compgen -b; compgen -k)

declare -A program_seen
add_program() { # list word file
    local word=$2 path
    [[ $word =~ ^(/usr)?/s?bin/[A-Za-z0-9._+-]+$ || $word =~ ^[A-Za-z0-9][A-Za-z0-9._+-]*$ ]] || return 0
    [[ $word =~ $not_programs || -n ${program_seen[$1 $word]:-} ]] && return 0
    program_seen[$1 $word]=1
    if [[ $word == /* ]]; then
        [[ -x $word && ! -d $word ]] && path=$word || path=
    else
        path=${program_path[$word]:-}
    fi
    [[ -n $path ]] && add "$1" "$path" "program $word ($3)"
    return 0
}

run_scripts=(run tools/install-deps.sh tools/with-x11.sh)
test_scripts=(test)
sources=()
while IFS= read -r -d '' file; do
    case "$file" in
        tools/install-deps.sh | tools/with-x11.sh) ;;
        # Makes a minimal Debian root file system and runs ./test in it: what it needs (mmdebstrap,
        # git) belongs on the machine that runs it, not in the lists of what runs inside.
        tools/minbase-test.sh) ;;
        *.sh) test_scripts+=("$file") ;;
        *) sources+=("$file") ;;
    esac
done < <(find tools tests bench src \( -name '*.sh' -o -name '*.py' -o -name '*.cpp' -o -name '*.h' \) -type f -print0 | sort -z)
for script in "${run_scripts[@]}" "${test_scripts[@]}"; do
    list="test"
    [[ " ${run_scripts[*]} " == *" $script "* ]] && list=run
    while IFS= read -r word; do add_program $list "$word" "$script"; done < <(
        shell_commands "$script"
        # A compiler that a script configures a build with (clang++ for the fuzzer).
        grep -oE -- '-DCMAKE_[A-Z]+_COMPILER(:[A-Z]+)?=[^[:space:]"]+' "$script" | sed 's/.*=//' || true
    )
done
while IFS=$'\t' read -r file word; do add_program test "$word" "$file"; done < <(literals "${sources[@]}")
for file in "${sources[@]}"; do
    [[ $file == *.py ]] || continue
    IFS= read -r first <"$file" || true
    [[ $first =~ ^\#\!(/usr/bin/env[[:space:]]+)?([^[:space:]]+) ]] && add_program test "${BASH_REMATCH[2]}" "$file"
    while IFS= read -r word; do add_program test "$word" "$file"; done < <(grep -oE "'[^'\\\\]*'" "$file" | tr -d "'")
done

# --- Map each file to its package and judge it ----------------------------------------------------

# A file and every link on the way to it, into chains[file]: a -dev package often ships only the
# link (libjpeg.so). Forks only for links: most files are none.
declare -A chains
all_paths=()
chain() {
    local path=$1 target n=0 found=()
    while [[ -L $path && $n -lt 40 ]]; do
        found+=("$path")
        target=$(readlink "$path")
        [[ $target == /* ]] || target=${path%/*}/$target
        [[ $target == */../* || $target == */./* ]] && target=$(realpath -m -s "$target")
        path=$target
        n=$((n + 1))
    done
    found+=("$path")
    [[ $n -gt 0 ]] && target=$(readlink -f "$1") && [[ $target != "$path" ]] && found+=("$target")
    chains[$1]=${found[*]}
    for path in "${found[@]}"; do
        all_paths+=("$path")
        # dpkg records some files under /bin, /sbin or /lib that live in /usr on a merged system.
        case "$path" in /usr/bin/* | /usr/sbin/* | /usr/lib/* | /usr/lib64/*) all_paths+=("${path#/usr}") ;; esac
    done
}
for item in "${items[@]}"; do
    IFS=$'\t' read -r _ file _ <<<"$item"
    [[ -n ${chains[$file]:-} ]] || chain "$file"
done
declare -A owners
while IFS= read -r line; do
    [[ $line == diversion* || $line != *': /'* ]] && continue
    path=/${line#*: /}
    owned_by=${line%%: /*}
    read -ra owned_by <<<"${owned_by//, / }"
    owners[$path]=${owned_by[*]%%:*}
done < <(printf '%s\n' "${all_paths[@]}" | sort -u | xargs -r -d '\n' dpkg-query -S 2>/dev/null || true)

declare -A in_closure
for list in run test; do
    while IFS= read -r package; do in_closure[$list $package]=1; done <"${closure[$list]}"
done

declare -A reported packages_of
failures=0
checked=0
for item in "${items[@]}"; do
    IFS=$'\t' read -r list file what <<<"$item"
    checked=$((checked + 1))
    owned=0
    for path in ${chains[$file]}; do
        packages=${owners[$path]:-${owners[${path#/usr}]:-}}
        [[ -z $packages ]] && continue
        owned=1
        [[ " ${packages_of[$file]:-} " == *" $packages "* ]] || packages_of[$file]+=" $packages"
        [[ $verbose == 1 ]] && printf '%-4s  %-28s  %s  (%s)\n' "$list" "${packages// /,}" "$path" "$what"
        ok=0
        for package in $packages; do [[ -n ${in_closure[$list $package]:-} ]] && ok=1; done
        if [[ $ok == 0 && -z ${reported[$list $path]:-} ]]; then
            reported[$list $path]=1
            echo "check-deps: $path ($what) is in package ${packages// / or }, which the $list list of tools/install-deps.sh neither holds nor pulls in" >&2
            failures=$((failures + 1))
        fi
    done
    if [[ $owned == 0 ]]; then
        echo "check-deps: $file ($what) belongs to no Debian package: a fresh machine would not have it" >&2
        failures=$((failures + 1))
    fi
done

# --- Each program starts --------------------------------------------------------------------------

# Each program runs once with an option that only prints (--version unless the table says
# otherwise), with an empty environment (no display, no session bus), from an empty folder, stdin
# closed, for at most 5 s. Only whether the dynamic loader could start it counts: exit 127 (126:
# not executable) or the loader's message on stderr. A program that refuses the option, cannot
# open a display or runs into the time-out has started. Every program listed here only prints
# with its option; one that would act on an unknown option (start a server, change the system)
# needs an entry here before a script or test may call it.
declare -A probe_args=(
    [Xvfb]=-help                    # an X server: refuses --version (and then lists its options)
    [mawk]='-W version'             # mawk's long options are -W words
    [desktop-file-validate]=--help  # has no --version
    [useradd]=--help                # has no --version
    [xprop]=-version                # an X tool: single-dash options
)
probe=$(mktemp -d "$PWD/$work/probe.XXXXXX")
trap 'rm -rf "$probe"' EXIT
mkdir "$probe/home" "$probe/copy"
declare -A probed
programs=()
unloaded=0
for item in "${items[@]}"; do
    IFS=$'\t' read -r list file what <<<"$item"
    [[ $what == program\ * && -z ${probed[$file]:-} ]] || continue
    probed[$file]=1
    programs+=("$item")
    real=$(readlink -f "$file")
    n=${#programs[@]}
    run=$file
    if [[ -n $unload ]] && perl -0777 -ne 'BEGIN { $name = shift } s/\0\Q$name\E\0/\0!${\ substr($name, 1)}\0/ or exit 1; print' \
        "$unload" <"$real" >"$probe/copy/$n"; then
        chmod +x "$probe/copy/$n"
        run=$probe/copy/$n
        unloaded=$((unloaded + 1))
    fi
    read -ra args <<<"${probe_args[${real##*/}]:---version}"
    (
        cd "$probe/home"
        status=0
        timeout -k 2 5 env -i PATH="$PATH" HOME="$probe/home" TMPDIR="$probe/home" LC_ALL=C \
            "$run" "${args[@]}" </dev/null >/dev/null 2>"$probe/$n.err" || status=$?
        echo "$status" >"$probe/$n.status"
    ) 2>/dev/null & # silences bash's note on a program that a signal ended (xwallpaper's sandbox)
    # At most a few at a time: the machine may be busy building.
    while [[ $(jobs -rp | wc -l) -ge $(($(nproc) * 2)) ]]; do wait -n || true; done
done
wait
if [[ -n $unload && $unloaded == 0 ]]; then
    echo "check-deps: --unload $unload: none of the programs loads $unload itself" >&2
    exit 2
fi
started=0
for ((n = 1; n <= ${#programs[@]}; n++)); do
    IFS=$'\t' read -r list file what <<<"${programs[n - 1]}"
    status=$(<"$probe/$n.status")
    loader=$(grep -m1 -E 'error while loading shared libraries|cannot open shared object file|symbol lookup error' "$probe/$n.err" || true)
    if [[ $status == 126 || $status == 127 || -n $loader ]]; then
        packages=${packages_of[$file]# }
        packages=${packages// / and }
        [[ -n $loader ]] || loader="exit status $status: $(head -c 300 "$probe/$n.err" | tr '\n' ' ')"
        loader=${loader//"$probe/copy/$n"/"$file (a copy without $unload)"}
        echo "check-deps: $file ($what) in package ${packages:-(none)} cannot start: $loader;" \
            "the package that holds what it lacks belongs in the $list list of tools/install-deps.sh" \
            "(${packages:-its package} does not depend on it)" >&2
        failures=$((failures + 1))
    else
        started=$((started + 1))
    fi
done

dropped=${drops[*]:+ (dropped: ${drops[*]})}${unload:+ (unloaded: $unload)}
if [[ $failures -gt 0 ]]; then
    echo "check-deps: $failures of the $checked files and programs are not covered by the package lists or cannot start$dropped" >&2
    exit 1
fi
echo "check-deps: the run and test lists cover all $checked files and programs that the build found and the scripts and tests call, and all $started programs start$dropped"
