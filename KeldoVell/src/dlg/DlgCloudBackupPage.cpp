// The cloud backup window's page: its set-up, the form that follows the
// agreement, the two lists' markup and handlers, the disclaimer and the
// skin's colour.
#include <tinyxml.h>

#include <sstream>

#include "KeldoVell/src/dao/SkinXmlDao.h"
#include "KeldoVell/src/dlg/CloudBackupManager.h"
#include "KeldoVell/src/dlg/DlgCloudBackup.h"
#include "KeldoVell/src/utils/GlobalFun.h"
#include "ui/HtmlWindow.h"
#include "ui/UIControl.h"
#include "ui/UIDelegate.h"
#include "platform/PlatFile.h"
#include "utils/HFile.h"
#include "utils/HFileEx.h"
#include "utils/HtmlEscape.h"
#include "utils/core/Log.h"
#include "utils/core/StringConvert.h"

namespace {

const char* const kPageLogSource = "src\\dlg\\DlgCloudBackupPage";
const char* const kBlack = "#000000";
const char* const kGrey = "#b3b3b3";

using CloudDelegate = CDelegate<DlgCloudBackup, DlgCloudBackup>;

// The texts of the page's classes, by key.
const struct {
    // One key may serve several classes: btnbackup fills both backuptext and backup_text.
    // OnWindowInit walks the table once for each new page, so a class added here gets its text
    // there without further code.
    const char* cls;
    const char16_t* key;
} kCloudPageTexts[] = {
    {"captiontext", u"desktop.button.cloudbackup.tip"},
    {"backuptext", u"desktop.button.cloudbackup.btnbackup"},
    {"recoverytext", u"desktop.button.cloudbackup.btnrecovery"},
    {"backup_text", u"desktop.button.cloudbackup.btnbackup"},
    {"recovery_text", u"desktop.button.cloudbackup.btnrecovery"},
    {"backupdesctext", u"keldovell.cloudbackup.desc"},
    {"recoverdesctext", u"keldovell.cloudrecover.desc"},
    {"backup_up_text_local", u"keldovell.cloudbackup.local.desc"},
    {"recover_up_text_local", u"keldovell.cloudbackup.local.desc"},
    {"backup_up_text_cloud", u"keldovell.cloudbackup.support.desc"},
    {"recover_up_text_cloud", u"keldovell.cloudbackup.support.desc"},
    {"showremind", u"desktop.cloudbackup.backup.remind"},
    {"rec-fundament", u"desktop.cloudbackup.backup.remind"},
    {"declare_text", u"keldovell.cloudbackup.agreedeclare"},
    {"agreedisclaimertext", u"desktop.button.cloudbackup.agreedisclaimer"},
    {"kdtext", u"desktop.button.cloudbackup.kd"},
    {"userprivacy", u"desktop.button.cloudbackup.userprivacy"},
    {"bckselectfiletextpart1", u"keldovell.cloudbackup.backuplist.backupselectfiletext"},
    {"bckselectfiletextpart2", u"keldovell.cloudbackup.backuplist.backupselectfiletips"},
    {"desktoptextEx", u"desktop.button.cloudbackup.desktop"},
    {"collecttextEx", u"desktop.button.cloudbackup.collection"},
    {"configtextEx", u"desktop.button.cloudbackup.config"},
    {"hometextEx", u"desktop.button.cloudbackup.home"},
    {"inputbackupnameTitle", u"desktop.button.cloudbackup.inputbackupnameTitle"},
    {"errorbackuplisttext", u"keldovell.cloudbackup.backuplist.getlistinfo"},
    {"retrybackupgetlist", u"keldovell.cloudbackup.backuplist.clickretry"},
    {"listloadingtext", u"keldovell.cloudbackup.backuplist.listloadingtext"},
    {"btnbackupoktext", u"keldovell.button.cloudbackup.btnbackupoktext"},
    {"btnbackupcanceltext", u"keldovell.button.cloudbackup.btnbackupcanceltext"},
    {"recoveryselectfile", u"keldovell.cloudbackup.backuplist.recoveryselectfile"},
    {"errorrecoverytext", u"keldovell.cloudbackup.backuplist.getlistinfo"},
    {"retryrecoverygetlist", u"keldovell.cloudbackup.backuplist.clickretry"},
    {"recoveryloadingtext", u"keldovell.cloudbackup.backuplist.listloadingtext"},
    {"btnrecoveryoktext", u"keldovell.button.cloudbackup.btnrecoveryoktext"},
    {"btnrecoverycanceltext", u"keldovell.button.cloudbackup.btnrecoverycanceltext"},
    {"backuping_text", u"desktop.cloudbackup.backupto"},
    {"backup_success", u"desktop.cloudbackup.backup.success"},
    {"backup_failed", u"desktop.cloudbackup.backup.failed"},
    {"recovering_text", u"desktop.cloudbackup.recoveryto"},
    {"recover_success", u"desktop.cloudbackup.recovery.success"},
    {"recover_failed", u"desktop.cloudbackup.recovery.failed"},
};

// The four module check boxes and their labels, in the flags' order.
const struct {
    // The loops that use this table run to a fixed 4 and index it together with a local array of
    // the include flags in the order desktop, collect, config, home. A row added or moved here
    // needs the same change in OnWindowInit, EnableBackupForm and DisableBackupForm, or a tick
    // would appear on the wrong box.
    const char* box;
    const char* label;
} kModules[] = {{"desktopEx", "desktoptextEx"},
                {"collectEx", "collecttextEx"},
                {"configEx", "configtextEx"},
                {"homeEx", "hometextEx"}};

// A backup's name or time for an attribute value.
std::u16string AttributeText(const std::string& text) {
    // TinyXML's encoder turns ampersands, angle brackets and both kinds of quote into entities, so
    // a name holding a double quote cannot end the attribute it is written into. It works on
    // narrow UTF-8 text, which is why the widening comes after it.
    TIXML_STRING encoded;
    TiXmlBase::EncodeString(text, &encoded);
    return Utf8ToWString(encoded);
}

}  // namespace

// ---- the generated markup ----

StdString DlgCloudBackup::BuildBackupNameListMarkup(const std::vector<CloudBackupRecord>& records) {
    // Only strings may go into this stream. Writing a number would need a number facet for
    // char16_t, which the standard library does not have to supply.
    std::basic_ostringstream<char16_t> out;
    for (const CloudBackupRecord& record : records) {
        // The name is written as the value of the text, the time and the delete icon alike,
        // because BindListHandlers binds those three parts and not the row around them.
        const std::u16string n = AttributeText(record.strBackupName);
        const std::u16string t = AttributeText(record.strLastUpdateTime);
        // The visible name needs its own escaping, apart from the attribute form above. The result
        // is copied into a u16string at once, as the pointer from CStr would not outlive the
        // temporary it comes from.
        const std::u16string h = HtmlEscapeMultiline(Utf8ToStdString(record.strBackupName)).CStr();
        out << u"<div class=\"backuponeitem\">" << u"<div class=\"backuponeitemtext\" value =\"" << n << u"\" title=\""
            << n << u"\">" << h << u"</div>" << u"<div class=\"backuponeitemtime\" value =\"" << n << u"\">" << t
            << u"</div>" << u"<div class=\"backuponeitemdel\" value =\"" << n << u"\"  style=\"cursor:pointer;\"></div>"
            << u"</div>";
    }
    return StdString(out.str());
}

// Here the row itself takes the click in BindListHandlers, so the row carries the name as its
// value. The time part has none, unlike in the backup list.
StdString DlgCloudBackup::BuildRecoveryListMarkup(const std::vector<CloudBackupRecord>& records) {
    std::basic_ostringstream<char16_t> out;
    for (const CloudBackupRecord& record : records) {
        const std::u16string n = AttributeText(record.strBackupName);
        const std::u16string t = AttributeText(record.strLastUpdateTime);
        const std::u16string h = HtmlEscapeMultiline(Utf8ToStdString(record.strBackupName)).CStr();
        out << u"<div class=\"recoveryitem\" value=\"" << n << u"\">" << u"<div class=\"recoveryitemtext\" title=\"" << n
            << u"\" value=\"" << n << u"\">" << h << u"</div>" << u"<div class=\"recoveryitemtime\" >" << t
            << u"</div>" << u"</div>";
    }
    return StdString(out.str());
}

StdString DlgCloudBackup::BuildNoBackupMarkup(const StdString& text) {
    // The texts may be replaced by downloaded ones: text, not markup.
    return StdString(u"<div style=\"font-size:12px;float:left;width:240px;padding-left:10px;\">") +
           HtmlEscapeLtGtAmp(text) + StdString(u"</div>");
}

// The prefix opens the first line's div and the suffix closes the last one, so each CR LF in
// between only has to close one and open the next. The text "a", CR LF, "b" gives two divs; a CR
// LF at the very end adds a third, empty one. A lone LF is not a line end here and stays in the
// text.
StdString DlgCloudBackup::BuildDisclaimerMarkup(const StdString& text) {
    StdString lines = text;
    lines.ReplaceAll(u"\r\n", u"</div><div>");
    return StdString(u"<div class=\"disclaimerselect\"><div class=\"disclaimercontent\"><div>") + lines +
           StdString(u"</div></div></div>");
}

// The comparison is exact: any other text, an empty one included, gets the second set. Apart from
// the two pictures the sets name different classes, so applying one does not undo the margins set
// by the other.
std::vector<DlgCloudBackup::CssSetting> DlgCloudBackup::LanguageStyles(const StdString& language) {
    if (language == u"Chinese")
        return {{"backup_failed", "margin-left", "80px;"},
                {"recover_failed", "margin-left", "80px;"},
                {"backup_up_pic", "background-image", "url(newimg/backup_up_pic_cn.png)"},
                {"recover_up_pic", "background-image", "url(newimg/recover_up_pic_cn.png)"}};
    return {{"declare_pic", "margin-left", "150px;"},
            {"backup_up_text_cloud", "margin-left", "30px;"},
            {"recover_up_text_cloud", "margin-left", "30px;"},
            {"backup_success", "margin-left", "230px;"},
            {"recover_success", "margin-left", "212px;"},
            {"backup_up_pic", "background-image", "url(newimg/backup_up_pic_en.png)"},
            {"recover_up_pic", "background-image", "url(newimg/recover_up_pic_en.png)"}};
}

// ---- set-up ----

void DlgCloudBackup::OnWindowInit() {
    // 1, 2.
    SetIcon(kIconResource);
    SetCaptionRectFromControl(m_manager);
    // 3. Texts are set as text, never parsed.
    for (const auto& entry : kCloudPageTexts) SetTextOf(entry.cls, Text(entry.key));
    SetInputText("inputbackupname", u"default");
    // 4, 5.
    for (const CssSetting& css : LanguageStyles(Text(u"keldovell.cloudbackup.language")))
        SetCssOf(css.cls.c_str(), css.property.c_str(), css.value.c_str());
    // This test goes by the language code, while the styles above go by a translated text. A
    // language that is neither Chinese nor en_us therefore gets the second style set but not this
    // warning picture.
    if (m_pGlobal->GetLanguage() == "en_us") {
        SetCssOf("selectstatementwarmming", "margin-left", "142px;");
        SetCssOf("selectstatementwarmming", "background-image", "url(img/tips-en.png)");
        SetCssOf("selectstatementwarmming", "width", "153px");
    }
    // 6.
    ResetPage();
    // These calls follow ResetPage, so both drop-downs and the three views inside each (list,
    // error, loading) start hidden whatever ResetPage leaves showing.
    ShowClass("arrow_backup", false);
    ShowClass("arrow_recover", false);
    ShowClass("nameinfolistpanel", false);
    SetCssOf("nameinfolistpanel", "display", "none");
    ShowClass("backupnamelist", false);
    ShowClass("errorbackuplist", false);
    ShowClass("listloading", false);
    ShowClass("recoveryinfolistpanel", false);
    SetCssOf("recoveryinfolistpanel", "display", "none");
    ShowClass("recoverynamelist", false);
    ShowClass("errorrecovery", false);
    ShowClass("recoveryloading", false);
    // 7.
    const bool flags[] = {m_bIncludeDesktop, m_bIncludeCollect, m_bIncludeConfig, m_bIncludeHome};
    // The flags belong to the object and outlive the window, so a new page must be given the
    // earlier ticks. With only m_bIncludeCollect false, index 1 leaves collectEx unchecked and the
    // other three checked. The form step below sets the same images again, in their greyed form
    // when there is no agreement.
    for (size_t i = 0; i < 4; ++i) SetCssOf(kModules[i].box, "background-image", flags[i] ? kCheckedImage : kUncheckedImage);
    // 8.
    SetCssOf("declare_pic", "background-image", m_bAgreed ? kCheckedImage : kUncheckedImage);
    if (m_bAgreed)
        EnableBackupForm();
    else
        DisableBackupForm();
    // 9. The installation's own file: its markup stays markup.
    StdString disclaimer;
    UIControl* list = Find("disclaimerlist");
    // When the file cannot be read, the list keeps what the page itself holds.
    if (ReadDisclaimer(disclaimer) && list) list->SetInnerHtml(BuildDisclaimerMarkup(disclaimer));
    // 10.
    SetCssOf("recovery", "background-image", "url(newimg/recovery_default.png)");
    SetCssOf("backup", "background-image", "url(newimg/backup_selected.png)");
    ShowClass("backupdlg_backup", true);
    ShowClass("backupdlg_recovery", false);
    if (UIControl* input = Find("inputbackupname")) m_manager.SetFocus(input);
    // 11, 12.
    ShowClass("declarediv", false);
    // The argument is the member that ApplySkin assigns to, so the folder remembered from the last
    // skin is kept and applied to the new page.
    ApplySkin(m_strSkinFolder);
}

// The counterpart of DisableBackupForm: both touch the same controls, so a control added to one
// has to be added to the other or it stays stuck in one state. Neither changes the include flags
// or the typed name, so withdrawing the agreement and giving it again loses no choice.
void DlgCloudBackup::EnableBackupForm() {
    for (const char* cls : {"bckselectfiletextpart1", "bckselectfiletextpart2", "inputbackupnameTitle"})
        SetCssOf(cls, "color", kBlack);
    const bool flags[] = {m_bIncludeDesktop, m_bIncludeCollect, m_bIncludeConfig, m_bIncludeHome};
    for (size_t i = 0; i < 4; ++i) {
        SetDisabled(kModules[i].box, false);
        SetCssOf(kModules[i].box, "background-image", flags[i] ? kCheckedImage : kUncheckedImage);
        SetCssOf(kModules[i].label, "color", kBlack);
    }
    SetDisabled("inputbackupname", false);
    SetCssOf("inputbackupname", "color", kBlack);
    SetDisabled("selectDownloadArrow", false);
    SetCssOf("selectDownloadArrow", "background-image", "url(img/dropdown.png)");
    SetCssOf("listloading", "color", kBlack);
    SetCssOf("errorbackuplisttext", "color", kBlack);
    SetCssOf("retrybackupgetlist", "color", "#0000ff");
    // The warning is the reverse of the form: hidden while the user has agreed, shown by
    // DisableBackupForm.
    ShowClass("selectstatementwarmming", false);
    SetDisabled("btnbackupok", false);
    SetCssOf("btnbackupok", "background-image", "url(newimg/btn_enable.png)");
    if (m_root) m_root->Invalidate();
}

void DlgCloudBackup::DisableBackupForm() {
    for (const char* cls : {"bckselectfiletextpart1", "bckselectfiletextpart2"}) SetCssOf(cls, "color", kGrey);
    const bool flags[] = {m_bIncludeDesktop, m_bIncludeCollect, m_bIncludeConfig, m_bIncludeHome};
    for (size_t i = 0; i < 4; ++i) {
        SetDisabled(kModules[i].box, true);
        // The greyed images still tell ticked from unticked, so the user sees what would be backed
        // up before agreeing.
        SetCssOf(kModules[i].box, "background-image",
                 flags[i] ? "url(img/check_box_selected_disabled.png)" : "url(img/check_box_disabled.png)");
        SetCssOf(kModules[i].label, "color", kGrey);
    }
    SetCssOf("inputbackupnameTitle", "color", kGrey);
    SetDisabled("inputbackupname", true);
    SetCssOf("inputbackupname", "color", kGrey);
    SetDisabled("selectDownloadArrow", true);
    SetCssOf("selectDownloadArrow", "background-image", "url(img/dropdown_disabled.png)");
    for (const char* cls : {"listloading", "errorbackuplisttext", "retrybackupgetlist"}) SetCssOf(cls, "color", kGrey);
    ShowClass("selectstatementwarmming", true);
    SetDisabled("btnbackupok", true);
    SetCssOf("btnbackupok", "background-image", "url(newimg/btn_disable.png)");
    if (m_root) m_root->Invalidate();
}

// ---- the lists ----

void DlgCloudBackup::FillBackupNameList(const std::string& result) {
    // Only this exact word counts as success; any other result marks the list as failed and leaves
    // the items already in the page untouched.
    if (result != "getNameListSuccess") {
        m_nBackupListState = kCloudListFailed;
    } else {
        std::vector<CloudBackupRecord> list;
        // When this returns false, the state and the page's items stay as they were.
        if (m_pManager->GetBackupList(list)) {
            if (list.empty()) {
                // The container is not cleared here, so earlier items remain in it and the state
                // alone says that the list is empty. FillRecoveryNameList differs: it replaces its
                // items with a line of text.
                m_nBackupListState = kCloudListEmpty;
            } else {
                if (UIControl* container = Find("backupnamelist")) {
                    container->SetInnerHtml(BuildBackupNameListMarkup(list));
                    // SetInnerHtml makes new controls, so the handlers have to be bound after it,
                    // each time the list is filled.
                    BindListHandlers(container);
                }
                m_nBackupListState = kCloudListFilled;
            }
        }
    }
    // The button comes back after a failed fetch too, since a backup does not need the list.
    // Without the agreement it must stay off, as DisableBackupForm left it.
    if (m_bAgreed) SetDisabled("btnbackupok", false);
}

void DlgCloudBackup::FillRecoveryNameList(const std::string& result) {
    if (result != "getNameListSuccess") {
        m_nRecoveryListState = kCloudListFailed;
    } else {
        std::vector<CloudBackupRecord> list;
        if (m_pManager->GetBackupList(list)) {
            UIControl* container = Find("recoverynamelist");
            if (list.empty()) {
                if (container) container->SetInnerHtml(BuildNoBackupMarkup(Text(u"keldovell.cloudbackup.backuplist.nolist")));
                m_nRecoveryListState = kCloudListEmpty;
            } else {
                // A page without the container still gets the filled state, which describes the
                // service's answer and not what is drawn.
                if (container) {
                    container->SetInnerHtml(BuildRecoveryListMarkup(list));
                    BindListHandlers(container);
                }
                m_nRecoveryListState = kCloudListFilled;
                // Called last, when the records are in the page and the state already says filled.
                FillFirstRecoveryName();
            }
        }
    }
    // Unlike the backup button this one does not depend on the agreement, and it is enabled
    // whatever the result was, even for a failed or empty list.
    SetDisabled("btnrecoveryok", false);
}

// One method serves both lists: a class the container does not hold simply yields no controls, so
// the backup list gets the first two bindings and the recovery list the last. The backup row
// itself is left unbound, which keeps choosing a name and deleting it on separate controls.
void DlgCloudBackup::BindListHandlers(UIControl* container) {
    // The event lists keep an equal delegate once.
    for (UIControl* icon : container->FindAllByClass("backuponeitemdel"))
        icon->OnEvent += CloudDelegate(this, &DlgCloudBackup::OnDeleteBackupItem);
    for (const char* cls : {"backuponeitemtext", "backuponeitemtime"})
        for (UIControl* item : container->FindAllByClass(cls))
            item->OnEvent += CloudDelegate(this, &DlgCloudBackup::OnBackupItemChosen);
    for (UIControl* item : container->FindAllByClass("recoveryitem"))
        item->OnEvent += CloudDelegate(this, &DlgCloudBackup::OnRecoveryItemChosen);
}

// On false the caller's text is unchanged. A missing file is logged, while a failed read only
// returns false. The bytes are taken as UTF-8, and the file name is appended directly, so the
// normalized folder has to end with a separator.
bool DlgCloudBackup::ReadDisclaimer(StdString& text) {
    const std::string path = HFileEx::NormalizeDirPath(m_pGlobal->GetExeDir()) + "disclaimer.txt";
    if (!HFile::IsFileExist(path)) {
        Log::Write(Log::kWarning, kPageLogSource, __LINE__, "%s File Not Exists", path.c_str());
        return false;
    }
    std::string bytes;
    if (!plat::ReadWholeFile(path, bytes)) return false;
    text = Utf8ToStdString(bytes);
    return true;
}

void DlgCloudBackup::ApplySkin(const std::string& skinFolder) {
    // Kept so that OnWindowInit can apply the same skin to the next window this object builds.
    m_strSkinFolder = skinFolder;
    // The parts are joined without adding separators, so the program folder and skinFolder must
    // each end with their own.
    m_manager.SetSkinFolder(HFileEx::NormalizeDirPath(m_pGlobal->GetExeDir() + skinFolder + "cloudbackup/"));
    if (m_root) m_root->Invalidate();
    // The colour comes from the shared skin data and not from the folder passed in, so that data
    // must already describe the new skin when this runs.
    const std::string color = SkinXmlDao::GetInstance()->GetColorText();
    for (const char* cls : {"rec-fundament", "backuprecoverystate", "failedbackuprecoverystate", "showremind"})
        SetCssOf(cls, "color", color.c_str());
}
