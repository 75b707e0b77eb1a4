# Shared by the scripts: where the build lives and how it is configured.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${TAMSEL_BUILD_DIR:-$ROOT/build}"
JOBS="${TAMSEL_JOBS:-$(nproc 2>/dev/null || echo 4)}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
# Paths relative to the checkout, so every clone and worktree shares one cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$ROOT}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
# clang-16 with libstdc++ is the project's one compiler.
export CC="${CC:-clang-16}"
export CXX="${CXX:-clang++-16}"

tamsel_configure() {
  local dir="$1"; shift
  if [[ ! -f "$dir/build.ninja" ]]; then
    cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
  else
    cmake "$dir" "$@" >/dev/null
  fi
}

# The sanitized tree (scripts/test --sanitize, scripts/fuzz): ASan and UBSan,
# the fuzz targets, light optimisation and line tables only, to stay lean.
TAMSEL_SANITIZE_CONFIG=(-DTAMSEL_BUILD_TESTS=ON -DTAMSEL_SANITIZE=ON -DTAMSEL_BUILD_FUZZ=ON
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG"
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG")
if [[ -n "${TAMSEL_WERROR:-}" ]]; then
  TAMSEL_SANITIZE_CONFIG+=(-DTAMSEL_WERROR="$TAMSEL_WERROR")
fi

# The thread-sanitized tree (scripts/test --tsan): ThreadSanitizer alone, the
# same light optimisation.
TAMSEL_TSAN_CONFIG=(-DTAMSEL_BUILD_TESTS=ON -DTAMSEL_TSAN=ON
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG"
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG")
if [[ -n "${TAMSEL_WERROR:-}" ]]; then
  TAMSEL_TSAN_CONFIG+=(-DTAMSEL_WERROR="$TAMSEL_WERROR")
fi

# How sanitized programs report: every finding fails the run; leaks of the
# libraries below us are listed in scripts/lsan.supp. The first argument, 0 or
# 1 (the default), turns leak detection off or on.
sanitizer_options() {
  local leaks="${1:-1}"
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=$leaks:strict_init_order=1:check_initialization_order=1}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
  export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$ROOT/scripts/lsan.supp:print_suppressions=0}"
  if [[ -x /usr/bin/llvm-symbolizer-16 ]]; then
    export ASAN_SYMBOLIZER_PATH=/usr/bin/llvm-symbolizer-16
  fi
}

# How thread-sanitized programs report: every race fails the run; races inside
# the libraries below us are listed in scripts/tsan.supp. A test that forks a
# writer from its threaded process and kills it may start threads in the child.
tsan_options() {
  export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:suppressions=$ROOT/scripts/tsan.supp}"
  if [[ -x /usr/bin/llvm-symbolizer-16 ]]; then
    export TSAN_SYMBOLIZER_PATH=/usr/bin/llvm-symbolizer-16
  fi
}
