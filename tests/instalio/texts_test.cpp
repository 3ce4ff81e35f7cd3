// Every text of every language, and the window title of the configuration, fits the control
// that shows it: measured in the control's own font and with its own drawing, at the size the
// window system gives the control here.
#include "config.h"
#include "frmmain.h"
#include "language.h"
#include "support.h"
#include "ui_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace instalio::test {
namespace {

// What is wrong with `text` as the caption of `label`, or nothing. It lies within the label's
// width, and within its height unless it is one line (a line of a large font may be taller than
// its label); and it stays clear of every other element of the label's container, except those
// that lie under or over the label's top left corner by design (a frame, a button's strip).
std::string Misfit(const ui::Label& label, const std::string& text) {
    const RECT own = label.HostRect();
    const SIZE extent = label.CaptionExtent(text);
    const int line = label.CaptionExtent("X").cy;
    if (extent.cx > own.right - own.left) {
        return std::to_string(extent.cx - (own.right - own.left)) + " px too wide";
    }
    if (extent.cy > line && extent.cy > own.bottom - own.top) {
        return std::to_string(extent.cy / line) + " lines, " +
               std::to_string(extent.cy - (own.bottom - own.top)) + " px too high";
    }
    const RECT drawn{own.left, own.top, own.left + extent.cx, own.top + extent.cy};
    const POINT corner{own.left, own.top};
    for (const ui::Element* other : label.Parent()->Children()) {
        RECT rect = other->HostRect();
        RECT overlap;
        if (other != &label && PtInRect(&rect, corner) == FALSE &&
            IntersectRect(&overlap, &rect, &drawn) != FALSE) {
            return "reaches " + other->Name();
        }
    }
    return "";
}

class Texts : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CommonControlsRegistered());
        ResetEngineState();
    }
    // The wizard unloaded asks the program to end; the next test's windows go on.
    void TearDown() override {
        ResetEngineState();
        MSG quit;
        while (PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }
};

TEST_F(Texts, EveryLanguageTextFitsItsControl) {
    ASSERT_TRUE(LoadConfiguration()); // "[name]" and the window titles
    ui::FrmMain wizard;
    wizard.Load();
    ui::FrmFolders& folders = wizard.frmFolders;
    ui::FrmDialog& dialog = wizard.frmDialog;

    // The longest file name of the sample cabinets whose files the installation names.
    const std::string file = ": OstrevantUninstall.exe";
    struct Row {
        ui::Label& label;
        std::vector<std::string> keys; // "": the window title
        std::string after;             // what the program writes after the text
    };
    // clang-format off
    const std::vector<Row> rows = {
        {wizard.lblTitle,                {""}, ""},
        {wizard.lblTooltip,              {"tooltip_next", "tooltip_wait", "tooltip_finish"}, ""},
        {wizard.cmdAnterior.lblTexto,    {"button_previus"}, ""},
        {wizard.cmdSiguiente.lblTexto,   {"button_next"}, ""},
        {wizard.cmdSalir.lblTexto,       {"button_close", "button_finish"}, ""},
        {wizard.lblSeccion0,             {"section_0"}, ""},
        {wizard.lblSeccion1,             {"section_1"}, ""},
        {wizard.lblUpdateCheck,          {"update_check"}, ""},
        {wizard.lblSeccion2,             {"section_2"}, ""},
        {wizard.cmdRuta.lblTexto,        {"button_path"}, ""},
        {wizard.lblSeccion5,             {"section_6", "update_search", "update_noconnection", "update_nodownload", "update_download", "update_download_complete"}, ""},
        {wizard.lblUpdateInfo,           {"update_downloadfile"}, ""},
        {wizard.lblSeccion6,             {"section_6"}, ""},
        {wizard.lblInstallInfo,          {"install_library_copy", "install_library_register"}, file},
        {wizard.lblInstallInfo,          {"install_extract"}, ""},
        {wizard.lblSeccion7,             {"section_7"}, ""},
        {wizard.lblCreate1,              {"create_programs_link"}, ""},
        {wizard.lblCreate2,              {"create_desktop_link"}, ""},
        {wizard.lblCreate3,              {"create_quick_link"}, ""},
        {wizard.lblRun,                  {"run_application"}, ""},
        {wizard.lblSeccion8,             {"section_8"}, ""},
        {folders.cmdAceptar.lblTexto,    {"button_acept"}, ""},
        {folders.cmdSalir.lblTexto,      {"button_close"}, ""},
        {dialog.cmdAceptar.lblTexto,     {"button_yes"}, ""},
        {dialog.cmdSalir.lblTexto,       {"button_no"}, ""},
        {dialog.lblText,                 {"close_dialog"}, ""},
    };
    // clang-format on
    for (int number = 1; number <= 9; ++number) {
        const std::string code = LanguageCodeFromIndex(number);
        ASSERT_TRUE(ChangeLanguage(number)) << code;
        for (const Row& row : rows) {
            for (const std::string& key : row.keys) {
                const std::string text = key.empty() ? CurrentTitle : GetText(key) + row.after;
                EXPECT_EQ(Misfit(row.label, text), "")
                    << code << " " << row.label.Host()->Name() << "." << row.label.Name() << " "
                    << key << ": " << text;
            }
        }
    }
}

} // namespace
} // namespace instalio::test
