// The address field with real key presses through the real line edit: what
// typing lets in, what pasting lets in, and how the text is read as an address.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>

#include <string>
#include <vector>

#include "pages/dialog_keys.h"
#include "pages/ip_address_edit.h"
#include "platform/event_pump.h"
#include "res/resource_ids.h"

namespace {

// The port selection template with the field bound the way the page binds it,
// and the page's rule that Esc and Enter are no dialog keys.
class FieldHost : public platform::CDialog {
public:
    FieldHost() : platform::CDialog(res::IDD_PORT_SELECT, nullptr) {}
    CIpAddressEdit field;

protected:
    void DoDataExchange() override { DDX_Control(res::IDC_IP_ADDRESS, field); }
    bool PreTranslateMessage(const platform::Message& msg) override {
        return IsEscOrEnter(msg) ? false : platform::CDialog::PreTranslateMessage(msg);
    }
};

struct Stroke {
    Stroke(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier, QString t = {})
        : key(k), modifiers(m), text(std::move(t)) {}
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QString text;  // set for characters that have no key of their own
};

std::vector<Stroke> Typed(const char* chars) {
    std::vector<Stroke> strokes;
    for (const char* c = chars; *c; ++c) {
        strokes.push_back({Qt::Key(QChar::fromLatin1(*c).toUpper().unicode())});
    }
    return strokes;
}
std::vector<Stroke> Keys(std::initializer_list<Stroke> strokes) {
    return strokes;
}
Stroke Ctrl(Qt::Key key) {
    return {key, Qt::ControlModifier};
}

class IpAddressEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host_.Create());
        host_.ShowModeless();
        edit_ = qobject_cast<QLineEdit*>(host_.field.widget());
        ASSERT_NE(edit_, nullptr);
        edit_->setFocus();
        platform::PumpMessages();
    }
    void Press(const Stroke& s) {
        if (s.text.isEmpty()) {
            QTest::keyClick(edit_, s.key, s.modifiers);
        } else {
            QTest::sendKeyEvent(QTest::Click, edit_, s.key, s.text, s.modifiers);
        }
    }
    std::string Text() const { return host_.field.GetWindowText(); }

    FieldHost host_;
    QLineEdit* edit_ = nullptr;
};

struct TypingCase {
    const char* what;
    const char* before;
    int selectFrom;  // -1: no selection, the cursor at the end
    int selectLength;
    std::vector<Stroke> keys;
    const char* after;
};

TEST_F(IpAddressEditTest, TypingLetsInOnlyDigitsDotsAndBackspaceWithinTheLimits) {
    const std::string fifteen = "123.123.123.123";
    const TypingCase cases[] = {
        {"an address typed whole", "", -1, 0, Typed("192.168.0.10"), "192.168.0.10"},
        {"a dot into the empty field", "", -1, 0, Typed("."), "."},
        {"a dot right after a dot", "1.", -1, 0, Typed("."), "1.."},
        {"a third dot", "1.2", -1, 0, Typed("."), "1.2."},
        {"a fourth dot", "1.2.3.4", -1, 0, Typed("."), "1.2.3.4"},
        {"a dot replacing a selected dot, three in the text", "1.2.3.4", 1, 1, Typed("."),
         "1.2.3.4"},
        {"a digit replacing a selected digit", "1.2.3", 0, 1, Typed("7"), "7.2.3"},
        {"a digit at 15 characters", fifteen.c_str(), -1, 0, Typed("4"), fifteen.c_str()},
        {"a digit replacing a selection at 15 characters", fifteen.c_str(), 0, 3, Typed("9"),
         fifteen.c_str()},
        {"dots go past 15 characters, up to three", "123456789012345", -1, 0, Typed("...."),
         "123456789012345..."},
        {"backspace at 15 characters and three dots", fifteen.c_str(), -1, 0,
         Keys({{Qt::Key_Backspace}}), "123.123.123.12"},
        {"letters, space and signs", "1.2", -1, 0, Typed("a Z-+"), "1.2"},
        {"Enter and Esc", "1.2", -1, 0, Keys({{Qt::Key_Return}, {Qt::Key_Enter}, {Qt::Key_Escape}}),
         "1.2"},
        {"Ctrl+V does not paste", "1.2", -1, 0, Keys({Ctrl(Qt::Key_V)}), "1.2"},
        {"Ctrl+X does not cut", "1.2", 0, 3, Keys({Ctrl(Qt::Key_X)}), "1.2"},
        {"Ctrl+Z does not undo", "", -1, 0, Keys({{Qt::Key_1}, {Qt::Key_2}, Ctrl(Qt::Key_Z)}),
         "12"},
        {"a full-width digit", "1", -1, 0, Keys({{Qt::Key_unknown, Qt::NoModifier, "１"}}), "1"},
        {"Delete is no character and passes", "1.2", 0, 1, Keys({{Qt::Key_Delete}}), ".2"},
        {"Ctrl+Backspace deletes no word", "1.2.3", -1, 0, Keys({Ctrl(Qt::Key_Backspace)}),
         "1.2.3"},
    };
    QApplication::clipboard()->setText("9.9.9.9");
    for (const TypingCase& c : cases) {
        SCOPED_TRACE(c.what);
        host_.field.SetWindowText(c.before);
        if (c.selectFrom >= 0) {
            edit_->setSelection(c.selectFrom, c.selectLength);
        } else {
            edit_->end(false);
        }
        for (const Stroke& s : c.keys) Press(s);
        EXPECT_EQ(Text(), c.after);
        EXPECT_TRUE(host_.widget()->isVisible());  // no key closed anything
    }
    // Ctrl+C copies nothing either.
    host_.field.SetWindowText("1.2");
    edit_->selectAll();
    Press(Ctrl(Qt::Key_C));
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "9.9.9.9");
}

// What an input method commits is typed character by character through the
// same filter, whatever the field's input method setting.
TEST_F(IpAddressEditTest, InputMethodCommitsPassTheSameFilter) {
    struct Case {
        const char* before;
        const char* committed;
        const char* after;
    };
    const Case cases[] = {
        {"", "abc１２３ あ", ""},
        {"1.", "2.3", "1.2.3"},
        {"1.2.3.4", "..5", "1.2.3.45"},
        {"123.123.123.12", "345", "123.123.123.123"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.committed);
        host_.field.SetWindowText(c.before);
        edit_->end(false);
        QInputMethodEvent commit;
        commit.setCommitString(QString::fromUtf8(c.committed));
        QApplication::sendEvent(edit_, &commit);
        EXPECT_EQ(Text(), c.after);
    }
}

TEST_F(IpAddressEditTest, PastedTextIsNotFilteredAndTheCheckStillDecides) {
    QApplication::clipboard()->setText("1.2.3.4x");
    host_.field.SetWindowText("");
    edit_->paste();
    EXPECT_EQ(Text(), "1.2.3.4x");
    std::string address = "unchanged";
    EXPECT_TRUE(host_.field.IsValidAddress());
    EXPECT_TRUE(host_.field.GetAddress(address));
    EXPECT_EQ(address, "1.2.3.4");

    // Shift+Insert is a key without a character: it pastes, unfiltered.
    QApplication::clipboard()->setText("abc");
    host_.field.SetWindowText("");
    Press({Qt::Key_Insert, Qt::ShiftModifier});
    EXPECT_EQ(Text(), "abc");
    EXPECT_FALSE(host_.field.IsValidAddress());
    address = "unchanged";
    EXPECT_FALSE(host_.field.GetAddress(address));
    EXPECT_EQ(address, "unchanged");

    // A pasted text of 20 characters still takes dots (fewer than three) but no digit.
    QApplication::clipboard()->setText("12345678901234567890");
    host_.field.SetWindowText("");
    edit_->paste();
    for (const Stroke& s : Typed("1.")) Press(s);
    EXPECT_EQ(Text(), "12345678901234567890.");
}

struct AddressCase {
    std::string text;
    const char* address;  // nullptr: not an address
};

TEST_F(IpAddressEditTest, TextIsReadAsFourNumbersFrom0To255) {
    const AddressCase cases[] = {
        {"192.168.0.10", "192.168.0.10"},
        {"192.168.000.010", "192.168.0.10"},
        {"010.001.000.255", "10.1.0.255"},  // decimal, not octal
        {"255.255.255.255", "255.255.255.255"},
        {"0.0.0.0", "0.0.0.0"},
        {"256.1.1.1", nullptr},
        {"1.2.3.4567", nullptr},
        {"1.2.3", nullptr},
        {"1.2.3.", nullptr},
        {"1..2.3", nullptr},
        {".1.2.3", nullptr},
        {"", nullptr},
        {"1.2.3.4.5", "1.2.3.4"},
        {"1.2.3.4x", "1.2.3.4"},
        {"1.2.3.4 5", "1.2.3.4"},
        {" 1. 2.\t3.  4", "1.2.3.4"},
        {"1 .2.3.4", nullptr},  // a blank between a number and its dot
        {"1.2.3 .4", nullptr},
        {"+1.2.3.4", "1.2.3.4"},
        {"-0.0.0.0", "0.0.0.0"},
        {"1.2.3.-0", "1.2.3.0"},
        {"-1.2.3.4", nullptr},
        {"+-1.2.3.4", nullptr},
        {"+.1.2.3", nullptr},
        {"0x1.2.3.4", nullptr},
        {"１.2.3.4", nullptr},  // a full-width digit is no digit
        // The range holds for the full value, however many digits it has: a
        // reading that wraps around would take these for small numbers.
        {"4294967296.1.1.1", nullptr},
        {"4294967552.1.1.1", nullptr},
        {"1.2.3.18446744073709551616", nullptr},
        {std::string(300, '9') + ".1.1.1", nullptr},
        {"-4294967296.1.1.1", nullptr},
        {std::string(100, '0') + "255.1.1.1", "255.1.1.1"},
        {"1.2.3.4" + std::string(300, 'x'), "1.2.3.4"},
    };
    for (const AddressCase& c : cases) {
        SCOPED_TRACE("text \"" + c.text + "\"");
        host_.field.SetWindowText(c.text);
        std::string address = "unchanged";
        EXPECT_EQ(host_.field.IsValidAddress(), c.address != nullptr);
        EXPECT_EQ(host_.field.GetAddress(address), c.address != nullptr);
        EXPECT_EQ(address, c.address ? c.address : "unchanged");
    }
}

}  // namespace
