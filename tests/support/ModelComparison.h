#pragma once

// Runs the engine on files made from bytes and holds it to ReferenceMerge.
// Header-only: the caller links the engine build it tests, and TestFiles.

#include "ReferenceMerge.h"
#include "TestFiles.h"
#include "kestrin32/Cp1252.h"
#include "kestrin32/EngineError.h"
#include "kestrin32/MergeEngine.h"

#include <utility>

namespace testing_support {

class SilentServices : public kestrin::RunServices {
  public:
    void SetBusyCursor(bool) override {}
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    std::vector<std::string> messages;
};

// Files of the current directory on disk.
struct DiskFiles {
    kestrin::fs::Env* Env() const { return kestrin::RunOptions().env; }
    void Write(const std::string& name, const std::string& bytes) const { WriteFile(name, bytes); }
    std::string Read(const std::string& name) const { return ReadFile(name); }
};

// Empty when the engine, run in the current directory of files, did what the
// model does; else what differs.
template <class Files = DiskFiles>
std::string CompareWithModel(const std::string& library, const std::string& add, int type,
                             const Files& files = {}) {
    files.Write("model-lib.sym", library);
    files.Write("model-add.txt", add);
    SilentServices services;
    bool conversionError = false;
    std::string conversionText;
    kestrin::RunOptions options;
    options.env = files.Env();
    try {
        kestrin::MergeEngine(services).Run("model-lib.sym", "model-add.txt", type, options);
    } catch (const kestrin::ConversionError& error) {
        conversionError = true;
        conversionText = error.Text();
    } catch (const std::exception& error) {
        return std::string("unexpected error: ") + error.what();
    }
    const std::string result = files.Read("model-lib.sym");
    const ReferenceResult expected = ReferenceMerge(library, add, type);

    if (conversionError != expected.conversionError)
        return conversionError ? "engine failed on '" + conversionText + "'"
                               : "model failed on '" + expected.conversionText + "'";
    if (conversionError && conversionText != expected.conversionText)
        return "conversion text '" + conversionText + "' instead of '" + expected.conversionText +
               "'";
    if (conversionError ? result != library : result != expected.library)
        return "library content differs";
    std::vector<std::string> expectedMessages;
    for (const auto& m : expected.messages)
        expectedMessages.push_back(kestrin::Cp1252ToUtf8(m));
    if (services.messages != expectedMessages)
        return "messages differ";
    return "";
}

} // namespace testing_support
