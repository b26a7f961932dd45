#include "BatchServices.h"

void BatchServices::ShowMessage(const std::string& text) {
    messages_ << text << '\n' << std::flush;
    ++count_;
}
