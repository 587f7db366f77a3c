/*
 * Tests the command-line handling. ParseKommandozeile finds the keys BN, PW, SV, NV and WLQ, in
 * any case and anywhere inside an argument, and sets the matching TWLQDat fields.
 * InitVerzeichnisse then derives the working folders and file names from SVPath and NVPath and
 * creates the folders. UebernimmArgumente takes over the process's argv and blanks each password
 * value in place. The no-argument ParseKommandozeile reads the arguments so taken into the global
 * WLQDat. Folders are derived only after parsing, because InitVerzeichnisse works from the parsed
 * paths.
 */
#include "core/state/commandline.h"

#include "support/png.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace wlq;

namespace {

// Expected field values for one argument list. An empty string means the field ends up empty.
struct Expect {
    QString WLQPath, SVPath, NVPath, StartBN, StartPW;
};

} // namespace

// Argument lists and the fields they set, before the folders are derived.
TEST(Kommandozeile, ArgumentTable)
{
    // WLQPath falls back to this folder with a slash appended.
    const QString cwd = "/home/lehrer/wlq";
    struct Case {
        const char* name;
        QStringList args;
        Expect expect;
    };
    // A value is the rest of the argument after the first occurrence of its key. So "PW=abcSV=/d"
    // gives the password "abcSV=/d" and also SV "/d", and "BN=aBN=b" gives "aBN=b". A later
    // argument overrides an earlier one. An empty value clears the field, except that an empty WLQ
    // falls back to cwd. "S V=" matches no key.
    const Case cases[] = {
        {"no arguments", {}, {"/home/lehrer/wlq/", "", "", "", ""}},
        {"all keys", {"BN=mue", "PW=Geheim1", "SV=/data/sv", "NV=/data/nv", "WLQ=/opt/wlq"},
         {"/opt/wlq/", "/data/sv", "/data/nv", "mue", "Geheim1"}},
        {"small letters, value as typed", {"sv=/Daten/Schule"}, {"/home/lehrer/wlq/", "/Daten/Schule", "", "", ""}},
        {"mixed case key", {"Bn=MüLler"}, {"/home/lehrer/wlq/", "", "", "MüLler", ""}},
        {"key anywhere in the argument", {"--opt=xSV=/x"}, {"/home/lehrer/wlq/", "/x", "", "", ""}},
        {"later wins", {"SV=/a", "foo", "SV=/b"}, {"/home/lehrer/wlq/", "/b", "", "", ""}},
        {"one argument sets several fields", {"PW=abcSV=/d"}, {"/home/lehrer/wlq/", "/d", "", "", "abcSV=/d"}},
        {"first occurrence of the key", {"BN=aBN=b"}, {"/home/lehrer/wlq/", "", "", "aBN=b", ""}},
        {"empty value clears", {"SV=/a", "SV="}, {"/home/lehrer/wlq/", "", "", "", ""}},
        {"empty program folder keeps the current folder", {"WLQ=/opt/wlq", "wlq="}, {"/home/lehrer/wlq/", "", "", "", ""}},
        {"program folder keeps its separator", {"WLQ=/opt/wlq/"}, {"/opt/wlq/", "", "", "", ""}},
        {"value with spaces and equals", {"PW=a b=c"}, {"/home/lehrer/wlq/", "", "", "", "a b=c"}},
        {"unknown arguments ignored", {"-x", "ABC=1", "S V=/no"}, {"/home/lehrer/wlq/", "", "", "", ""}},
    };
    // Stale values show that parsing resets the fields. Those not given end empty, and IniPath
    // stays empty until InitVerzeichnisse runs.
    for (const Case& c : cases) {
        TWLQDat d;
        d.SVPath = "stale";
        d.StartPW = "stale";
        d.IniPath = "stale";
        ParseKommandozeile(d, c.args, cwd);
        EXPECT_EQ(d.WLQPath, c.expect.WLQPath) << c.name;
        EXPECT_EQ(d.SVPath, c.expect.SVPath) << c.name;
        EXPECT_EQ(d.NVPath, c.expect.NVPath) << c.name;
        EXPECT_EQ(d.StartBN, c.expect.StartBN) << c.name;
        EXPECT_EQ(d.StartPW, c.expect.StartPW) << c.name;
        EXPECT_EQ(d.IniPath, "") << c.name;
    }
}

// From the command line to the folder tree on disk.
TEST(Kommandozeile, DataFoldersTable)
{
    const QString root = wlqtest::freshDir("kommandozeile_folders");
    const QString cwd = root + "/prog";
    ASSERT_TRUE(QDir().mkpath(cwd));

    struct Case {
        const char* name;
        QStringList args;
        QString sv;       // expected SVPath
        QString nv;       // expected NVPath
        bool notenExists; // "Noten/" could be created
    };
    // Without NV the grade root is SV. Noten/ is created only when the grade root already exists:
    // N2 does not exist, so Noten/ is missing there, while root does exist.
    const Case cases[] = {
        {"no arguments: everything under the current folder", {}, cwd + "/", cwd + "/", true},
        {"data folder", {"sv=" + root + "/Daten"}, root + "/Daten/", root + "/Daten/", true},
        {"grade root apart", {"SV=" + root + "/D2", "NV=" + root + "/N2"}, root + "/D2/", root + "/N2/", false},
        {"grade root existing", {"SV=" + root + "/D3", "NV=" + root}, root + "/D3/", root + "/", true},
    };
    for (const Case& c : cases) {
        TWLQDat d;
        ParseKommandozeile(d, c.args, cwd);
        InitVerzeichnisse(d);
        EXPECT_EQ(d.SVPath, c.sv) << c.name;
        EXPECT_EQ(d.NVPath, c.nv) << c.name;
        // The data folder itself is created, with a trailing slash.
        EXPECT_TRUE(QFileInfo(d.SVPath).isDir()) << c.name;
        const QString sv = c.sv;
        EXPECT_EQ(d.IniPath, sv + "Ini/") << c.name;
        EXPECT_EQ(d.TempPath, sv + "Temp/") << c.name;
        EXPECT_EQ(d.HelpPath, sv + "Hilfe/") << c.name;
        EXPECT_EQ(d.ProtPath, sv + "Prot/") << c.name;
        EXPECT_EQ(d.ArchivPath, sv + "Sicherung/") << c.name;
        EXPECT_EQ(d.ReportPath, sv + "Reports/") << c.name;
        EXPECT_EQ(d.VorlagenPath, sv + "Vorlagen/") << c.name;
        EXPECT_EQ(d.KeyPath, sv + "Key/") << c.name;
        EXPECT_EQ(d.NotenPath, c.nv + "Noten/") << c.name;
        // All eight working folders under SV exist afterwards.
        for (const QString& p : {d.IniPath, d.TempPath, d.HelpPath, d.ProtPath, d.ArchivPath,
                                 d.ReportPath, d.VorlagenPath, d.KeyPath})
            EXPECT_TRUE(QFileInfo(p).isDir()) << c.name << " " << p.toStdString();
        EXPECT_EQ(QFileInfo(d.NotenPath).isDir(), c.notenExists) << c.name;
        EXPECT_EQ(d.LProtFN, sv + "Prot/LProt.Dat") << c.name;
        EXPECT_EQ(d.PubKeySchuleFN, sv + "Key/schule.pkr") << c.name;
        EXPECT_EQ(d.LADatenFN, sv + "Ini/lernabschnittsdaten.dat") << c.name;
        EXPECT_EQ(d.ASVBemFN, sv + "Ini/asv.csv") << c.name;
        // KompFN is indexed by the number in the file name, here 5 and 10.
        EXPECT_EQ(d.KompFN[5], sv + "Ini/kompetenzen5.csv") << c.name;
        EXPECT_EQ(d.KompFN[10], sv + "Ini/kompetenzen10.csv") << c.name;
    }
}

// A data folder whose parent is missing is created one level deep only: it stays missing,
// and so do its working folders; nothing fails loudly.
TEST(Kommandozeile, MissingParentStaysMissing)
{
    const QString root = wlqtest::freshDir("kommandozeile_missing");
    TWLQDat d;
    ParseKommandozeile(d, {"SV=" + root + "/gibtsnicht/Daten"}, root);
    InitVerzeichnisse(d);
    EXPECT_EQ(d.SVPath, root + "/gibtsnicht/Daten/");
    EXPECT_FALSE(QFileInfo(d.SVPath).exists());
    EXPECT_FALSE(QFileInfo(d.IniPath).exists());
    // The paths are still derived even though nothing could be created.
    EXPECT_EQ(d.NotenPath, root + "/gibtsnicht/Daten/Noten/");
}

// Without OpenPGP protection the key rings live in the data folder itself.
TEST(Kommandozeile, KeyFolderFollowsProtectionMode)
{
    const QString root = wlqtest::freshDir("kommandozeile_keys");
    TWLQDat d;
    d.WLQModus = false;
    ParseKommandozeile(d, {}, root);
    InitVerzeichnisse(d);
    // Here the key folder and the school key fall back to cwd, because no SV is given.
    EXPECT_EQ(d.KeyPath, root + "/");
    EXPECT_FALSE(QFileInfo(root + "/Key").exists());
    EXPECT_EQ(d.PubKeySchuleFN, root + "/schule.pkr");
    EXPECT_EQ(GetProgrammKurzname(), "WLQ");
}

// The password of "PW=" leaves the process's own argument memory (what ps and
// /proc/<pid>/cmdline show every local user) as the program takes its arguments; the key
// and every other argument stay as given, and the start-up reads the arguments as taken.
TEST(Kommandozeile, ThePasswordLeavesTheProcessArguments)
{
    struct Case {
        const char* name;
        std::vector<std::string> args; // after the program name
        std::vector<std::string> left;  // the arguments as others read them afterwards
        const char* startPw;
    };
    const Case cases[] = {
        {"as the demo starts", {"SV=/daten/", "BN=MUE", "PW=Demo#2026"}, {"SV=/daten/", "BN=MUE", "PW="}, "Demo#2026"},
        {"small letters, key inside the argument", {"--pw=x", "xpw=Gehe!m"}, {"--pw=", "xpw="}, "Gehe!m"},
        {"the rest of the argument is the value", {"PW=abcSV=/d"}, {"PW="}, "abcSV=/d"},
        {"every occurrence", {"PW=eins", "BN=A", "Pw=zwei"}, {"PW=", "BN=A", "Pw="}, "zwei"},
        {"empty value", {"PW="}, {"PW="}, ""},
        {"umlauts", {"PW=Grüße€"}, {"PW="}, "Grüße€"},
        {"no password", {"BN=MUE"}, {"BN=MUE"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One block of memory as the kernel lays out a process's arguments.
        std::string block = "/opt/wlq/wlq";
        block.push_back('\0');
        std::vector<size_t> at{0};
        for (const std::string& a : c.args) {
            at.push_back(block.size());
            block += a;
            block.push_back('\0');
        }
        // An untouched copy, for the arguments as they were before any blanking.
        const std::string vorher = block;
        std::vector<char*> argv;
        for (size_t p : at)
            argv.push_back(block.data() + p);
        argv.push_back(nullptr);

        // argc counts the program name as well as the arguments.
        UebernimmArgumente(int(at.size()), argv.data());

        // The length stays the same, so the password is overwritten in place. Since only "PW="
        // reads back, its bytes must have become zeros: "PW=Demo#2026" reads as "PW=".
        ASSERT_EQ(block.size(), vorher.size());
        std::vector<std::string> gelesen; // split at zero bytes, empty pieces dropped
        for (size_t i = 0, start = 0; i <= block.size(); ++i)
            if (i == block.size() || block[i] == '\0') {
                if (i > start)
                    gelesen.push_back(block.substr(start, i - start));
                start = i + 1;
            }
        std::vector<std::string> erwartet{"/opt/wlq/wlq"};
        erwartet.insert(erwartet.end(), c.left.begin(), c.left.end());
        EXPECT_EQ(gelesen, erwartet);
        // Skipped for an empty password, since find("") would always match at 0.
        if (*c.startPw) {
            EXPECT_EQ(block.find(c.startPw), std::string::npos);
        }

        QStringList genommen;
        for (size_t p : at)
            genommen << QString::fromLocal8Bit(vorher.c_str() + p);
        // ProgrammArgumente returns the arguments as given, program name included, not the blanked
        // block.
        EXPECT_EQ(ProgrammArgumente(), genommen);
        WLQDat = TWLQDat();
        // Parsing the taken arguments still yields the password. With several occurrences the last
        // one wins, as "zwei" shows.
        ParseKommandozeile();
        EXPECT_EQ(WLQDat.StartPW, QString::fromUtf8(c.startPw));
    }
}
