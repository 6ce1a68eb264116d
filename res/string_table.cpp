// The string table: every text the program shows besides the templates' own.

#include <array>
#include <utility>

#include "res/dialog_template.h"
#include "res/resource_ids.h"

namespace res {
namespace {

// The table has one entry for each string number. The lookup scans it linearly, so the entries
// need no particular order.
constexpr std::array<std::pair<int, std::string_view>, 13> kStrings{{
    {IDS_APP_NAME, "コルバネ"},
    {IDS_SPOOLED, "スプール完了"},
    {IDS_SPOOL_FAILED_MSG, "データのスプールに失敗しました。"},
    {IDS_SPOOL_FAILED, "ファーム更新データのスプールは失敗しました。"},
    {IDS_NO_DATA, "データが見つかりません。"},
    {IDS_SPOOL_OK, "ファーム更新データのスプールは正常に終了しました。"},
    {IDS_TRANSFERRED, "　　転送完了"},
    {IDS_FTP_FAILED_MSG, "データの転送に失敗しました。"},
    {IDS_TRANSFER_FAILED, "ファーム更新データの転送は失敗しました。"},
    {IDS_TRANSFER_OK, "ファーム更新データの転送は正常に終了しました。"},
    {IDS_RESTART_NOTICE,
     "アップデートが終了したら自動的にプリンタが再起動します。\n"
     "アップデートが終了するまではプリンタの電源を切らないでください。"},
    {IDS_CHECK_PRINTER,
     "プリンタがレディ状態になっているか、正しく接続されているかを確認して、再度、実行してください"
     "。"},
    {IDS_DATA_DAMAGED,
     "ファーム更新データが壊れています。ファーム更新データをもう一度入手してください。"},
}};

}  // namespace

// LoadString returns a view of a string literal, which lives as long as the program.
std::string_view LoadString(int id) {
    for (const auto& [number, text] : kStrings) {
        // If a number were listed twice, the first entry would win.
        if (number == id) return text;
    }
    // A number that is not in the table gives a view of size 0.
    return {};
}

}  // namespace res
