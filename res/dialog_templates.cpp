// The dialog templates of the wizard: the frame (102) and its six pages (104-109).

#include <array>

#include "res/dialog_template.h"
#include "res/resource_ids.h"

namespace res {
namespace {

using namespace style;
using K = ControlKind;

// The face name that every template below passes, each time with point size 9.
constexpr std::string_view kFont = "ＭＳ Ｐゴシック";
// Buttons are tab stops without WS_VISIBLE: in kWizard only IDC_NEXT and IDCANCEL add it, while
// IDC_EXECUTE, IDC_OK and IDC_REUPDATE leave it out.
constexpr std::uint32_t kButton = WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON;
// Each label carries WS_GROUP, so it starts a new group and ends any radio or tab-stop group
// placed before it.
constexpr std::uint32_t kLabel = WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT;
// Pages are child windows with no caption or frame style; DS_SETFONT has them name kFont, as the
// frame does.
constexpr std::uint32_t kPage = WS_CHILD | DS_SETFONT;

// All five buttons share the row y=183 and measure 50x14. Their x values step by 51 (34, 85, 136,
// 187, 238), which leaves a 1-unit gap between buttons. The last one ends at 238+50=288 of the
// 320-wide frame.
constexpr std::array kWizard{
    ControlTemplate{IDC_NEXT, K::PushButton, "次へ", 187, 183, 50, 14, kButton | WS_VISIBLE},
    ControlTemplate{IDCANCEL, K::PushButton, "終了", 238, 183, 50, 14, kButton | WS_VISIBLE},
    ControlTemplate{IDC_EXECUTE, K::PushButton, "実行", 85, 183, 50, 14, kButton},
    ControlTemplate{IDC_OK, K::PushButton, "OK", 136, 183, 50, 14, kButton},
    ControlTemplate{IDC_REUPDATE, K::PushButton, "再アップデート", 34, 183, 50, 14, kButton},
};

// The two value statics start empty and sit right of their captions: 23+36=59 before x=60, and
// 23+63=86 before x=88. The captions share IDC_STATIC, so an id cannot pick one of them out.
constexpr std::array kPackageInfo{
    ControlTemplate{IDC_INFO_HEADLINE, K::Static, "ファームウェアを更新します。", 23, 23, 249, 10,
                    kLabel},
    ControlTemplate{IDC_STATIC, K::Static, "プリンタ名：", 23, 59, 36, 10, kLabel},
    ControlTemplate{IDC_STATIC, K::Static, "ファームバージョン：", 23, 95, 63, 11, kLabel},
    ControlTemplate{IDC_PRINTER_NAME, K::Static, "", 60, 59, 246, 10, kLabel},
    ControlTemplate{IDC_FIRMWARE_VERSION, K::Static, "", 88, 95, 224, 10, kLabel},
};

// The captions that stand before the values they name.
constexpr std::array kPackageInfoLabels{
    ControlLabel{IDC_PRINTER_NAME, "プリンタ名："},
    ControlLabel{IDC_FIRMWARE_VERSION, "ファームバージョン："},
};

// IDC_DISAGREE carries WS_GROUP and IDC_AGREE does not, so the two form one radio group; the
// WS_GROUP of the static after them closes that group.
constexpr std::array kLicense{
    ControlTemplate{IDC_DISAGREE, K::RadioButton, "同意しません", 36, 144, 92, 11,
                    WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON},
    ControlTemplate{IDC_AGREE, K::RadioButton, "同意します", 36, 157, 93, 14,
                    WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON},
    ControlTemplate{IDC_STATIC, K::Static, "使用許諾", 18, 10, 109, 10, kLabel},
    ControlTemplate{IDC_LICENCE_TEXT, K::Edit, "", 17, 26, 286, 111,
                    WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY | WS_VSCROLL |
                        ES_AUTOVSCROLL | ES_WANTRETURN | WS_BORDER | WS_TABSTOP},
};

// The caption static above the text box shows this same text, so by ControlLabel's rule that
// static is the box's label.
constexpr std::array kLicenseLabels{ControlLabel{IDC_LICENCE_TEXT, "使用許諾"}};

// The network and local port options are WS_DISABLED, which leaves the IP-address option as the
// only enabled radio button. Its edit starts at x=136, right of the option's 36+96=132.
constexpr std::array kPortSelect{
    ControlTemplate{IDC_NETWORK_PORT, K::RadioButton, "ネットワークポート", 36, 137, 96, 10,
                    WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON | WS_GROUP | WS_DISABLED},
    ControlTemplate{IDC_LOCAL_PORT, K::RadioButton, "ローカルポート", 36, 150, 96, 12,
                    WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON | WS_DISABLED},
    ControlTemplate{IDC_IP_ADDRESS_MODE, K::RadioButton, "プリンタのIPアドレス指定", 36, 164, 96,
                    12, WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON},
    ControlTemplate{IDC_IP_ADDRESS, K::Edit, "", 136, 162, 90, 13,
                    WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP},
    ControlTemplate{IDC_PRINTER_LIST, K::ListBox, "", 30, 37, 258, 90,
                    WS_CHILD | WS_VISIBLE | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL |
                        WS_BORDER | WS_GROUP | WS_TABSTOP},
    ControlTemplate{IDC_STATIC, K::Static, "ファーム更新するポートを選択してください。", 30, 9, 150,
                    10, WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP | WS_GROUP},
    ControlTemplate{IDC_STATIC, K::Static, "プリンタドライバ一覧：", 30, 21, 158, 11,
                    WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP | WS_GROUP},
};

// The address field stands beside the option that asks for it.
constexpr std::array kPortSelectLabels{
    ControlLabel{IDC_IP_ADDRESS, "プリンタのIPアドレス指定"},
    ControlLabel{IDC_PRINTER_LIST, "プリンタドライバ一覧："},
};

// Three plain labels with no ids of their own; this page passes no labels table.
constexpr std::array kNotice{
    ControlTemplate{IDC_STATIC, K::Static, "印刷中にファームアップデートは絶対にしないでください。",
                    28, 45, 226, 10, kLabel},
    ControlTemplate{IDC_STATIC, K::Static,
                    "また、アップデート中はプリンタの電源を絶対に切らないでください。", 28, 61, 223,
                    10, kLabel},
    ControlTemplate{IDC_STATIC, K::Static, "よろしければ、実行してください。", 28, 108, 146, 11,
                    kLabel},
};

// IDC_STATUS starts at x=142, where IDC_PERCENT (124 wide 18) ends; the progress bar below spans
// 46 to 271.
constexpr std::array kTransfer{
    ControlTemplate{IDC_PERCENT, K::Static, "   0%　", 124, 60, 18, 10, kLabel},
    ControlTemplate{IDC_PROGRESS, K::Progress, "", 46, 75, 225, 18,
                    WS_CHILD | WS_VISIBLE | WS_BORDER | PBS_BORDER},
    ControlTemplate{IDC_STATUS, K::Static, "スプール完了", 142, 60, 83, 10, kLabel},
};

// No text on the page names the bar.
constexpr std::array kTransferLabels{ControlLabel{IDC_PROGRESS, "進行状況"}};

// IDC_RESULT_ADVICE starts as a single space rather than empty.
constexpr std::array kResult{
    ControlTemplate{IDC_RESULT_TEXT, K::Static,
                    "ファーム更新データのスプールは正常に終了しました。", 28, 19, 251, 10, kLabel},
    ControlTemplate{IDC_RESULT_ADVICE, K::Static, " ", 28, 42, 258, 18, kLabel},
};

// The frame is a 320x200 captioned popup. The pages are 319 or 320 wide and 180 high, except the
// transfer page at 147. Only the frame and the package-info page carry WS_EX_APPWINDOW, and {}
// gives an empty labels span.
constexpr std::array kTemplates{
    DialogTemplate{IDD_WIZARD,
                   320,
                   200,
                   WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
                   WS_EX_APPWINDOW,
                   "コルバネ",
                   kFont,
                   9,
                   kWizard,
                   {}},
    DialogTemplate{IDD_PACKAGE_INFO, 319, 180, kPage, WS_EX_APPWINDOW, "", kFont, 9, kPackageInfo,
                   kPackageInfoLabels},
    DialogTemplate{IDD_LICENSE, 320, 180, kPage, 0, "", kFont, 9, kLicense, kLicenseLabels},
    DialogTemplate{IDD_PORT_SELECT, 319, 180, kPage, 0, "", kFont, 9, kPortSelect,
                   kPortSelectLabels},
    DialogTemplate{IDD_NOTICE, 319, 180, kPage, 0, "", kFont, 9, kNotice, {}},
    DialogTemplate{IDD_TRANSFER, 319, 147, kPage, 0, "", kFont, 9, kTransfer, kTransferLabels},
    DialogTemplate{IDD_RESULT, 319, 180, kPage, 0, "", kFont, 9, kResult, {}},
};

}  // namespace

// Linear search through the seven entries, where the first match wins. The pointer refers into a
// static constexpr array, so it stays valid for the program's life. An unknown id gives nullptr.
const DialogTemplate* FindDialogTemplate(int id) {
    for (const auto& t : kTemplates) {
        if (t.id == id) return &t;
    }
    return nullptr;
}

}  // namespace res
