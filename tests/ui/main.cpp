/*
 * Runs the UI test suites inside one Application, each made by its factory, run through Qt Test
 * and destroyed before the next one. A first argument not starting with '-' picks one suite by
 * name; the remaining arguments go to Qt Test.
 */
#include "Application.h"
#include "kestrin32/ProcessSetup.h"

#include <QTest>

#include <cstring>
#include <memory>

QObject* MakeWindowTest();
QObject* MakePickerTest();
QObject* MakeRunTest();
QObject* MakeHelpTest();

// ui_tests [SUITE] [Qt Test options]: one suite, or all of them.
int main(int argc, char** argv) {
    kestrin::PrepareProcess(); // as the program's start-up does
    Application app(argc, argv);
    app.SetTitle("Kestrin23");
    const std::pair<const char*, QObject* (*)()> suites[] = {{"WindowTest", MakeWindowTest},
                                                             {"PickerTest", MakePickerTest},
                                                             {"RunTest", MakeRunTest},
                                                             {"HelpTest", MakeHelpTest}};
    // An argument starting with '-' is a Qt Test option, so then every suite runs; a suite name is
    // removed from the arguments Qt Test sees.
    const char* only = argc > 1 && argv[1][0] != '-' ? argv[1] : nullptr;
    QStringList args{argv[0]};
    for (int i = only ? 2 : 1; i < argc; ++i)
        args << argv[i];
    int failures = 0;
    for (const auto& [name, make] : suites) {
        if (only && std::strcmp(only, name) != 0)
            continue;
        std::unique_ptr<QObject> suite(make());
        failures += QTest::qExec(suite.get(), args);
    }
    // qExec returns the number of failed tests, so any nonzero sum makes the exit code 1.
    return failures == 0 ? 0 : 1;
}
