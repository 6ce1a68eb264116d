/*
 * Drives the offscreen wizard from page 1 to the notice page by choosing a spooler queue, using
 * the real buttons and list so the dialog's own handlers run. After each click, messages are
 * pumped so that the next step sees the page the click led to. When a check fails, it records a
 * non-fatal test failure and returns false, and the wizard stays wherever it stopped.
 */
#include "tests/support/queue_selection.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QListWidget>
#include <QTest>

#include "platform/event_pump.h"
#include "res/resource_ids.h"

namespace testsupport {
namespace {

constexpr int kPortSelectPage = 2;
constexpr int kNoticePage = 3;

QAbstractButton* Button(const platform::CDialog& dialog, int id) {
    return qobject_cast<QAbstractButton*>(dialog.GetDlgItem(id)->widget());
}

void Click(const platform::CDialog& dialog, int id) {
    Button(dialog, id)->click();
    platform::PumpMessages();
}

}  // namespace

bool GoToNoticeByQueue(WizardDriver& wizard, const std::string& queue) {
    return GoToNoticeByQueue(wizard.dlg(), queue);
}

bool GoToNoticeByQueue(CWizardDlg& dlg, const std::string& queue) {
    Click(dlg, res::IDC_NEXT);
    Click(*dlg.Page(1), res::IDC_AGREE);
    Click(dlg, res::IDC_NEXT);
    platform::CDialog& page = *dlg.Page(kPortSelectPage);
    if (!page.IsWindowVisible()) {
        ADD_FAILURE() << "the port selection page is not shown";
        return false;
    }
    // Both port kinds are enabled, as a user would find them once they are offered, before the
    // network kind is clicked.
    page.GetDlgItem(res::IDC_NETWORK_PORT)->EnableWindow(true);
    page.GetDlgItem(res::IDC_LOCAL_PORT)->EnableWindow(true);
    Click(page, res::IDC_NETWORK_PORT);

    auto* list = qobject_cast<QListWidget*>(page.GetDlgItem(res::IDC_PRINTER_LIST)->widget());
    const QList<QListWidgetItem*> found =
        list->findItems(QString::fromStdString(queue), Qt::MatchExactly);
    if (found.size() != 1) {
        ADD_FAILURE() << "queue " << queue << " is listed " << found.size() << " times";
        return false;
    }
    // Scrolling first keeps the item's rectangle inside the viewport, so the mouse click at its
    // centre lands on the entry and not outside the visible list.
    list->scrollToItem(found.front());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(found.front()).center());
    platform::PumpMessages();
    if (!Button(dlg, res::IDC_NEXT)->isEnabled()) {
        ADD_FAILURE() << "selecting the queue did not enable Next";
        return false;
    }
    Click(dlg, res::IDC_NEXT);
    if (dlg.CurrentPage() != kNoticePage) {
        ADD_FAILURE() << "Next led to page " << dlg.CurrentPage();
        return false;
    }
    return true;
}

}  // namespace testsupport
