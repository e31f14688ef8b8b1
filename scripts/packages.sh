# Debian packages tixing needs, and a function that installs the missing ones. Sourced by ./run and ./test.

# To build and to run.
build_packages=(
  g++ cmake ninja-build pkg-config
  libx11-dev libx11-xcb-dev libxcb-imdkit-dev libxkbcommon-dev libxrandr-dev libxinerama-dev libglib2.0-dev libpango1.0-dev libcairo2-dev libfontconfig-dev
  libcurl4-openssl-dev libssl-dev ca-certificates nlohmann-json3-dev
  libgstreamer1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  libespeak-ng-dev espeak-ng-data
  fonts-noto-cjk
)
# For real sound on a desktop.
sound_packages=(gstreamer1.0-pulseaudio gstreamer1.0-alsa)
# For the tests: GoogleTest, the speech double's HTTP server, a private X server and the window
# managers users run, a nested one for several monitors (Xephyr, set up with xrandr), input synthesis through XTest,
# screenshots (ImageMagick's import), the benchmarks' damage watch, and the input-method servers users
# run (their XIM front ends).
test_packages=(
  libgtest-dev libcpp-httplib-dev
  xvfb xserver-xephyr x11-xserver-utils openbox fluxbox i3-wm libxtst-dev imagemagick
  libxdamage-dev
  fcitx5 fcitx5-pinyin ibus ibus-libpinyin
)
# For bench/run: wish draws the Tk panel that the start-up figures are set against.
bench_packages=(tk8.6)
# For the fuzz targets: clang with libFuzzer's runtime, and the symbolizer for their stack traces.
fuzz_packages=(clang-14 libclang-rt-14-dev llvm-14)

install_missing() {
  local missing=()
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
