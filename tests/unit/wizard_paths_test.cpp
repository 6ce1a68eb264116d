/*
 * Checks two path helpers of CWizardDlg against a table. DatPathFor replaces whatever follows the
 * file name's last dot with dat, and appends dat with no dot when the name has none. FileNameOf
 * returns what follows the last slash, and a path of over 600 bytes must pass through both helpers
 * unshortened.
 */
#include <gtest/gtest.h>

#include "app/wizard_dlg.h"

namespace {

struct PathCase {
    const char* exe;
    const char* dat;
    const char* exeName;
    const char* datName;
};

// Only the file name's extension is replaced: directories with dots keep them.
TEST(WizardPathsTest, DatPathAndFileNames) {
    // "/opt/fw" gets "fwdat" with no dot added, and ".hidden" becomes ".dat", so a leading dot
    // counts as the start of the extension.
    const PathCase cases[] = {
        {"/opt/fw.exe", "/opt/fw.dat", "fw.exe", "fw.dat"},
        {"/opt/fw", "/opt/fwdat", "fw", "fwdat"},
        {"/home/u/.local/bin/fw", "/home/u/.local/bin/fwdat", "fw", "fwdat"},
        {"/srv/v1.2/fw.tar.gz", "/srv/v1.2/fw.tar.dat", "fw.tar.gz", "fw.tar.dat"},
        {"/opt/fw.", "/opt/fw.dat", "fw.", "fw.dat"},
        {"/opt/.hidden", "/opt/.dat", ".hidden", ".dat"},
    };
    for (const PathCase& c : cases) {
        const std::string dat = CWizardDlg::DatPathFor(c.exe);
        EXPECT_EQ(dat, c.dat) << c.exe;
        EXPECT_EQ(CWizardDlg::FileNameOf(c.exe), c.exeName) << c.exe;
        EXPECT_EQ(CWizardDlg::FileNameOf(dat), c.datName) << c.exe;
    }
}

TEST(WizardPathsTest, PathsOfAnyLengthAreKeptWhole) {
    // Two directory names of 300 bytes each, so the path runs well past 255 bytes.
    const std::string dir = "/" + std::string(300, 'd') + "/" + std::string(300, 'e');
    EXPECT_EQ(CWizardDlg::DatPathFor(dir + "/fw.bin"), dir + "/fw.dat");
    EXPECT_EQ(CWizardDlg::FileNameOf(dir + "/fw.bin"), "fw.bin");
}

}  // namespace
