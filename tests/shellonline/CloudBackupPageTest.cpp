// The cloud backup window's page without a window: the markup it makes of
// the backup list, the no-backup line and the disclaimer, byte for byte;
// the styles of the language text; the rules of a backup's name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KeldoVell/src/dlg/DlgCloudBackup.h"
#include "utils/core/StringConvert.h"

namespace {

std::string U8(const StdString& s) {
    return WideToUtf8(s);
}

CloudBackupRecord Record(const std::string& name, const std::string& time) {
    CloudBackupRecord r;
    r.strBackupName = name;
    r.strLastUpdateTime = time;
    r.strUrlDownload = "https://cloud.example/archive";
    r.strUrlDelete = "https://cloud.example/delete";
    return r;
}

const std::vector<CloudBackupRecord> kTwo = {Record("Mon <b>&c", "2026-12-19 10:00"), Record("old", "2026\"01")};

TEST(CloudBackupPage, TheBackupNameListItemsByteForByte) {
    EXPECT_EQ(U8(DlgCloudBackup::BuildBackupNameListMarkup(kTwo)),
              "<div class=\"backuponeitem\">"
              "<div class=\"backuponeitemtext\" value =\"Mon &lt;b&gt;&amp;c\" title=\"Mon &lt;b&gt;&amp;c\">"
              "Mon&nbsp;&lt;b&gt;&amp;c</div>"
              "<div class=\"backuponeitemtime\" value =\"Mon &lt;b&gt;&amp;c\">2026-12-19 10:00</div>"
              "<div class=\"backuponeitemdel\" value =\"Mon &lt;b&gt;&amp;c\"  style=\"cursor:pointer;\"></div>"
              "</div>"
              "<div class=\"backuponeitem\">"
              "<div class=\"backuponeitemtext\" value =\"old\" title=\"old\">old</div>"
              "<div class=\"backuponeitemtime\" value =\"old\">2026&quot;01</div>"
              "<div class=\"backuponeitemdel\" value =\"old\"  style=\"cursor:pointer;\"></div>"
              "</div>");
    EXPECT_EQ(U8(DlgCloudBackup::BuildBackupNameListMarkup({})), "");
}

TEST(CloudBackupPage, TheRecoveryListItemsByteForByte) {
    EXPECT_EQ(U8(DlgCloudBackup::BuildRecoveryListMarkup(kTwo)),
              "<div class=\"recoveryitem\" value=\"Mon &lt;b&gt;&amp;c\">"
              "<div class=\"recoveryitemtext\" title=\"Mon &lt;b&gt;&amp;c\" value=\"Mon &lt;b&gt;&amp;c\">"
              "Mon&nbsp;&lt;b&gt;&amp;c</div>"
              "<div class=\"recoveryitemtime\" >2026-12-19 10:00</div>"
              "</div>"
              "<div class=\"recoveryitem\" value=\"old\">"
              "<div class=\"recoveryitemtext\" title=\"old\" value=\"old\">old</div>"
              "<div class=\"recoveryitemtime\" >2026&quot;01</div>"
              "</div>");
}

TEST(CloudBackupPage, TheNoBackupLineAndTheDisclaimer) {
    EXPECT_EQ(U8(DlgCloudBackup::BuildNoBackupMarkup(u"None yet")),
              "<div style=\"font-size:12px;float:left;width:240px;padding-left:10px;\">None yet</div>");
    // A text that came from outside stays text.
    EXPECT_EQ(U8(DlgCloudBackup::BuildNoBackupMarkup(u"<b>x</b>")),
              "<div style=\"font-size:12px;float:left;width:240px;padding-left:10px;\">&lt;b&gt;x&lt;/b&gt;</div>");
    // Three CR LF lines, the second with a lone LF inside it; the file's
    // own markup stays markup.
    EXPECT_EQ(U8(DlgCloudBackup::BuildDisclaimerMarkup(u"One\r\nTwo\nhalf\r\n<b>Three</b>\r\n")),
              "<div class=\"disclaimerselect\"><div class=\"disclaimercontent\">"
              "<div>One</div><div>Two\nhalf</div><div><b>Three</b></div><div></div>"
              "</div></div>");
}

TEST(CloudBackupPage, OnlyTheLanguageChineseAsWrittenTakesTheChinesePictures) {
    // The pages' pictures the styles of a language set.
    const auto pictures = [](const StdString& language) {
        std::vector<std::string> out;
        for (const DlgCloudBackup::CssSetting& css : DlgCloudBackup::LanguageStyles(language))
            if (css.property == "background-image") out.push_back(css.cls + " " + css.value);
        return out;
    };
    EXPECT_EQ(pictures(u"Chinese"), (std::vector<std::string>{"backup_up_pic url(newimg/backup_up_pic_cn.png)",
                                                              "recover_up_pic url(newimg/recover_up_pic_cn.png)"}));
    // Any other text, in another letter case or none, takes the English
    // pictures and the English page's margins.
    const std::vector<std::string> english = {"backup_up_pic url(newimg/backup_up_pic_en.png)",
                                              "recover_up_pic url(newimg/recover_up_pic_en.png)"};
    for (const char16_t* text : {u"English", u"chinese", u""}) {
        SCOPED_TRACE(WideToUtf8(StdString(text)));
        EXPECT_EQ(pictures(text), english);
        EXPECT_EQ(DlgCloudBackup::LanguageStyles(text), DlgCloudBackup::LanguageStyles(u"English"));
    }
}

TEST(CloudBackupPage, TheRulesOfABackupsName) {
    const std::string chinese20 = [] {
        std::string s;
        for (int i = 0; i < 20; ++i) s += "备";
        return s;
    }();
    const struct {
        std::string name;
        const char16_t* rule;  // null: passes
    } cases[] = {
        {std::string(40, 'a'), nullptr},
        {std::string(41, 'a'), u"desktop.button.backname.too.length"},
        {chinese20, nullptr},
        {chinese20 + "份", u"desktop.button.backname.too.length"},
        {chinese20 + "a", u"desktop.button.backname.too.length"},
        // A character GBK lacks counts as two bytes.
        {std::string(38, 'a') + "\xF0\x9F\x98\x80", nullptr},
        {std::string(39, 'a') + "\xF0\x9F\x98\x80", u"desktop.button.backname.too.length"},
        {"", u"desktop.button.cloudbackup.backupfilename.empty"},
        {"a:b", u"desktop.button.novilad.file.chars"},
        {"a\\b", u"desktop.button.novilad.file.chars"},
        {"a/b", u"desktop.button.novilad.file.chars"},
        {"a*b", u"desktop.button.novilad.file.chars"},
        {"a?b", u"desktop.button.novilad.file.chars"},
        {"a\"b", u"desktop.button.novilad.file.chars"},
        {"a<b", u"desktop.button.novilad.file.chars"},
        {"a>b", u"desktop.button.novilad.file.chars"},
        {"a|b", u"desktop.button.novilad.file.chars"},
        // The length rule comes before the characters.
        {std::string(41, ':'), u"desktop.button.backname.too.length"},
        // A character whose GBK trail byte is 0x5C (the backslash) is no
        // question in UTF-8.
        {"\xE4\xB9\x97", nullptr},
        {"my backup 1", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const char16_t* rule = DlgCloudBackup::CheckBackupName(c.name);
        if (!c.rule)
            EXPECT_EQ(rule, nullptr) << U8(StdString(rule ? rule : u""));
        else
            EXPECT_EQ(StdString(rule ? rule : u""), StdString(c.rule));
    }
    EXPECT_EQ(DlgCloudBackup::GbkByteLength("ab备份"), 6u);
}

}  // namespace
