/*
 * Runs the page that chooses where the image goes: a typed IPv4 address, or a list of installed
 * queues. The list is filtered by the package's model key, by local against network port, and to
 * leave out FILE ports. Showing the page or clicking a mode button refills or clears the list and
 * works out again whether Next is enabled. m_portNames is kept in step with the list's entries, so
 * one selection index gives both printer and port. GetBrowserVersion runs at initialisation, and
 * only its kNotInstalled result changes the page, by greying the IP mode option.
 */
#include "pages/port_select_page.h"

#include <cstdio>
#include <utility>

#include "pages/dialog_keys.h"
#include "pages/model_key_match.h"
#include "platform/module_registry.h"
#include "platform/printer_enumeration.h"
#include "res/resource_ids.h"

namespace {

// Upper-cases ASCII letters only; every other byte stays as it is.
std::string AsciiUpper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// A port of the machine itself: USB, serial or parallel.
bool IsLocalPortName(const std::string& upperPort) {
    // The names are matched anywhere in the upper-cased port name, so "USB001", "COM1:" and
    // "LPT1:" all count as local; a name holding none of the three counts as network.
    return Contains(upperPort, "USB") || Contains(upperPort, "COM") || Contains(upperPort, "LPT");
}

// Versions whose common controls the page cannot work with, and the names of
// some older ones.
struct KnownVersion {
    std::uint32_t key;
    const char* text;
};
// Keys are built the way GetBrowserVersion builds them, major version in the high 16 bits and
// minor in the low, so version 5.0 gives 0x50000.
constexpr KnownVersion kKnownVersions[] = {
    {0x40000, CPortSelectPage::kNotInstalled},
    {0x40046, CPortSelectPage::kNotInstalled},
    {0x40047, "Microsoft(R) Internet Explorer 4.0"},
    {0x40048, "Microsoft(R) Internet Explorer 4.01"},
    {0x50000, "Microsoft(R) Windows 2000 and Internet Explorer 5.0"},
};

}  // namespace

CPortSelectPage::CPortSelectPage(WizardFrame* frame)
    : platform::CDialog(res::IDD_PORT_SELECT, frame), m_pFrame(frame) {
    MapNotify(platform::Notify::Clicked, res::IDC_NETWORK_PORT, [this] { OnPortKindClicked(); });
    MapNotify(platform::Notify::Clicked, res::IDC_LOCAL_PORT, [this] { OnPortKindClicked(); });
    MapNotify(platform::Notify::Clicked, res::IDC_IP_ADDRESS_MODE,
              [this] { OnIpAddressModeClicked(); });
    MapNotify(platform::Notify::SelectionChange, res::IDC_PRINTER_LIST,
              [this] { UpdateNextForList(); });
    MapNotify(platform::Notify::EditChange, res::IDC_IP_ADDRESS,
              [this] { UpdateNextForIpAddress(); });
}

void CPortSelectPage::DoDataExchange() {
    DDX_Control(res::IDC_IP_ADDRESS, m_ipEdit);
    DDX_Control(res::IDC_PRINTER_LIST, m_printerList);
}

bool CPortSelectPage::OnInitDialog() {
    // IP address mode is the first choice, and its field is enabled to match.
    GetDlgItem(res::IDC_IP_ADDRESS_MODE)->SetCheck(platform::BST_CHECKED);
    GetDlgItem(res::IDC_IP_ADDRESS)->EnableWindow(true);
    // An input method would compose full-width digits and kana the field
    // refuses: the keys go to the field as they are.
    m_ipEdit.EnableInputMethod(false);
    GetBrowserVersion(m_versionText);
    // Too old common controls: the option is greyed, but stays chosen and the
    // address can still be typed.
    if (m_versionText == kNotInstalled) {
        GetDlgItem(res::IDC_IP_ADDRESS_MODE)->EnableWindow(false);
    }
#ifdef KORVANE_ENABLE_PORT_KINDS
    // A demonstration build offers the spooler road as well.
    GetDlgItem(res::IDC_NETWORK_PORT)->EnableWindow(true);
    GetDlgItem(res::IDC_LOCAL_PORT)->EnableWindow(true);
#endif
    return true;
}

void CPortSelectPage::GetBrowserVersion(std::string& text) {
    text = kNotInstalled;
    // The module is released when `module` goes, on every way out.
    const auto module = platform::ModuleRegistry::Load("comctl32.dll");
    if (!module) return;
    const platform::VersionExport* dllGetVersion =
        platform::ModuleRegistry::FindExport(*module, "DllGetVersion");
    if (!dllGetVersion) return;
    platform::DllVersionInfo info;
    // DllGetVersion needs cbSize filled before the call to tell it how large a structure it may
    // fill.
    info.cbSize = 20;
    // A negative result is a failed HRESULT, and the text then stays kNotInstalled.
    if ((*dllGetVersion)(info) < 0) return;

    char formatted[64];
    // snprintf stops within the 64 bytes, so even large version numbers fit or are cut short.
    std::snprintf(formatted, sizeof formatted, "Internet Explorer %d.%d",
                  static_cast<int>(info.dwMajorVersion), static_cast<int>(info.dwMinorVersion));
    text = formatted;
    // For example, version 4.72 gives key 0x40048 and is then shown by its listed name; a version
    // missing from the table keeps the formatted text.
    const std::uint32_t key = (info.dwMajorVersion & 0xFFFF) << 16 | (info.dwMinorVersion & 0xFFFF);
    for (const KnownVersion& known : kKnownVersions) {
        // The keys in the table differ from one another, so at most one entry can match.
        if (known.key == key) text = known.text;
    }
}

void CPortSelectPage::ClearPrinterList() {
    m_printerList.ResetContent();
    m_portNames.clear();
}

void CPortSelectPage::FillPrinterList() {
    ClearPrinterList();
    const std::string key = m_pFrame->CopyModelKey();
    // A checked local port button lists only local queues; otherwise only network queues are
    // listed.
    const bool local = GetDlgItem(res::IDC_LOCAL_PORT)->GetCheck() != platform::BST_UNCHECKED;

    for (platform::PrinterInfo& printer : platform::EnumeratePrinters()) {
        // The port name is upper-cased once for the case-free tests below, while the original
        // spelling is what gets stored.
        const std::string port = AsciiUpper(printer.portName);
        if (!DriverMatchesModelKey(printer.driverName, key)) continue;
        if (Contains(port, "FILE")) continue;
        // A queue is kept only when its port kind matches the chosen kind.
        if (IsLocalPortName(port) != local) continue;
        // Newest first: the list shows the spooler's order reversed.
        m_printerList.InsertString(0, printer.printerName);
        m_portNames.insert(m_portNames.begin(), std::move(printer.portName));
    }
}

void CPortSelectPage::UpdateNextForList() {
    std::string printer;
    // Next depends only on some entry being selected; the name that is fetched is thrown away.
    m_pFrame->EnableNextButton(GetSelectedPrinterName(printer));
}

void CPortSelectPage::UpdateNextForIpAddress() {
    m_pFrame->EnableNextButton(m_ipEdit.IsValidAddress());
}

void CPortSelectPage::OnShowWindow(bool show) {
    if (!show) return;
    // Each showing builds the page's state again, because queues or the model key may have changed
    // since the last visit.
    if (IsIpAddressMode()) {
        ClearPrinterList();
        UpdateNextForIpAddress();
    } else {
        FillPrinterList();
        UpdateNextForList();
    }
}

void CPortSelectPage::OnPortKindClicked() {
    // Clicks that arrive while the page is hidden are ignored; OnShowWindow sets the list and Next
    // when the page appears.
    if (!IsWindowVisible()) return;
    FillPrinterList();
    UpdateNextForList();
    // The address field is greyed while the queue list is in use; EnableWindow hands focus back if
    // the field held it.
    GetDlgItem(res::IDC_IP_ADDRESS)->EnableWindow(false);
}

void CPortSelectPage::OnIpAddressModeClicked() {
    if (!IsWindowVisible()) return;
    GetDlgItem(res::IDC_IP_ADDRESS)->EnableWindow(true);
    ClearPrinterList();
    UpdateNextForIpAddress();
}

bool CPortSelectPage::PreTranslateMessage(const platform::Message& msg) {
    return IsEscOrEnter(msg) ? false : platform::CDialog::PreTranslateMessage(msg);
}

bool CPortSelectPage::GetSelectedPrinterName(std::string& out) const {
    const int index = m_printerList.GetCurSel();
    if (index < 0) return false;
    out = m_printerList.GetText(index);
    return true;
}

bool CPortSelectPage::GetSelectedPortName(std::string& out) const {
    const int index = m_printerList.GetCurSel();
    // The index is also checked against m_portNames, not just against the list.
    if (index < 0 || static_cast<std::size_t>(index) >= m_portNames.size()) return false;
    out = m_portNames[static_cast<std::size_t>(index)];
    return true;
}

bool CPortSelectPage::IsIpAddressMode() const {
    // Any state other than checked means one of the port kind buttons is chosen.
    return GetDlgItem(res::IDC_IP_ADDRESS_MODE)->GetCheck() == platform::BST_CHECKED;
}

bool CPortSelectPage::GetIpAddress(std::string& out) const {
    return m_ipEdit.GetAddress(out);
}
