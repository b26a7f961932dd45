#include "ChildProcess.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::ScratchDirectory;
using testing_support::WriteFile;

namespace {

class CliTest : public ::testing::Test {
  protected:
    ScratchDirectory dir;
    testing_support::ProcessResult Run(const std::vector<std::string>& args) {
        return RunProgram(KESTRIN32_MERGE, args, dir.Path());
    }
};

} // namespace

TEST_F(CliTest, ShippedExampleRunsCleanly) {
    WriteFile(dir / "Beispiel.lib", ReadFile(KESTRIN32_EXAMPLES "/Beispiel.lib"));
    WriteFile(dir / "Beispiel.add", ReadFile(KESTRIN32_EXAMPLES "/Beispiel.add"));
    const auto result = Run({"--type", "3", "Beispiel.lib", "Beispiel.add"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(ReadFile(dir / "Beispiel.lib"), "  SYMBOLTYP,2\r\n  DIALOG,40,Alpha,a\r\n"
                                              "  SYMBOLTYP,3\r\n  DIALOG,101,Alpha,b\r\n"
                                              "  DIALOG,102,Gamma,101,x\r\n"
                                              "  DIALOG,104,Delta,y\r\nNAME\r\n");
}

TEST_F(CliTest, UnresolvedReferencesArePrintedInOrderAndExitThree) {
    WriteFile(dir / "lib", "  SYMBOLTYP,14\r\n  DIALOG,5,\xC4rger,\r\n  DIALOG,9,20000,\r\n");
    WriteFile(dir / "add", "N,@\xE4rger,1@,@\xC4rger,2@,@\x80@\r\n");
    const auto result = Run({"--type=14", "lib", "add"});
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.err, "Fehler : Codenummer Ärger,2 nicht vorhanden!\n"
                          "Fehler : Codenummer € nicht vorhanden!\n");
    EXPECT_EQ(ReadFile(dir / "lib"), "  SYMBOLTYP,14\r\n  DIALOG,5,\xC4rger,\r\n"
                                     "  DIALOG,9,N,5,ERROR,ERROR\r\n");
}

TEST_F(CliTest, WithoutTypeTheLibraryIsOnlyNormalised) {
    WriteFile(dir / "lib", "  SYMBOLTYP,3\r  DIALOG,9,20000,\nNAME\x1Arest");
    WriteFile(dir / "add", "A");
    const auto result = Run({"lib", "add"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(ReadFile(dir / "lib"), "  SYMBOLTYP,3\r\n  DIALOG,9,20000,\nNAME\r\n");
}

TEST_F(CliTest, ErrorsEndTheRunWithOneLineAndExitOne) {
    WriteFile(dir / "add", "A");
    WriteFile(dir / "bad", "  SYMBOLTYP,\xFC\r\n");
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"missing", "add"}, "kestrin32-merge: Datei nicht gefunden.\n"},
        {{"add", "missing"}, "kestrin32-merge: Datei nicht gefunden.\n"},
        {{"bad", "add"}, "kestrin32-merge: 'ü' ist kein gültiger Integerwert.\n"},
        {{".", "add"}, "kestrin32-merge: Dateizugriff verweigert.\n"},
    };
    for (const auto& [args, err] : cases) {
        const auto result = Run(args);
        EXPECT_EQ(result.exitCode, 1) << args[0];
        EXPECT_EQ(result.err, err) << args[0];
        EXPECT_EQ(result.out, "");
    }
    EXPECT_EQ(ReadFile(dir / "bad"), "  SYMBOLTYP,\xFC\r\n");
}

TEST_F(CliTest, WrongUsageExitsTwoWithUsageText) {
    WriteFile(dir / "f", "");
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"f"},
        {"f", "f", "f"},
        {"--type", "0", "f", "f"},
        {"--type", "15", "f", "f"},
        {"--type", "3x", "f", "f"},
        {"--type=", "f", "f"},
        {"f", "f", "--type"},
        {"--type", "1", "--type", "2", "f", "f"},
        {"", "f"},
        {"f", ""},
        {"--frobnicate", "f", "f"},
    };
    for (const auto& args : cases) {
        const auto result = Run(args);
        EXPECT_EQ(result.exitCode, 2) << ::testing::PrintToString(args);
        EXPECT_NE(result.err.find("Aufruf: kestrin32-merge [--type N] BIBLIOTHEK ZUSATZDATEI"),
                  std::string::npos)
            << result.err;
    }
    EXPECT_EQ(ReadFile(dir / "f"), "");
}

TEST_F(CliTest, HelpAndVersion) {
    const auto version = Run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "Kestrin32 Version 1.0.1.1\n");
    const auto help = Run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("Symboltyp 1 bis 14"), std::string::npos);
    EXPECT_EQ(help.err, "");
}

TEST_F(CliTest, DashDashEndsOptions) {
    WriteFile(dir / "--type", "  SYMBOLTYP,1\r\n  DIALOG,3,20000,\r\n");
    WriteFile(dir / "add", "A");
    const auto result = Run({"--type", "1", "--", "--type", "add"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ReadFile(dir / "--type"), "  SYMBOLTYP,1\r\n  DIALOG,3,A\r\n");
}
