#include "platform/window/text/font_aliases.h"

#include <fontconfig/fontconfig.h>

namespace tixing::platform::window {
namespace {

// "微软雅黑" (Microsoft YaHei) is a sans face, "宋体" (SimSun) a serif one. The alternatives are
// listed in order of preference; fontconfig takes the first installed one, and with the zh-cn
// language of our Pango contexts the SC variant of a pan-CJK family.
constexpr const char* aliases = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <alias binding="same">
    <family>微软雅黑</family>
    <prefer>
      <family>Noto Sans CJK SC</family>
      <family>WenQuanYi Micro Hei</family>
      <family>Source Han Sans SC</family>
      <family>Droid Sans Fallback</family>
    </prefer>
    <default><family>sans-serif</family></default>
  </alias>
  <alias binding="same">
    <family>宋体</family>
    <prefer>
      <family>Noto Serif CJK SC</family>
      <family>AR PL UMing CN</family>
      <family>Source Han Serif SC</family>
      <family>Noto Sans CJK SC</family>
    </prefer>
    <default><family>serif</family></default>
  </alias>
</fontconfig>
)";

}  // namespace

void loadFontAliases() {
    FcConfig* config = FcConfigGetCurrent();
    FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(aliases), FcFalse);
}

}  // namespace tixing::platform::window
