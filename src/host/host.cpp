// Reporter and the shared formatting helper.
#include "host/host.h"

#include <cstdarg>
#include <cstdio>

namespace fw {

// Each report goes to the host when one is set and is dropped otherwise; a line also needs a
// session, because outputLine takes it by reference.
void Reporter::line(std::string_view text) const {
    if (host && session) host->outputLine(*session, text);
}

void Reporter::status(int part, std::string_view text) const {
    if (host) host->postStatus(part, text);
}

Answer Reporter::message(std::string_view text, std::string_view caption, Icon icon, Buttons buttons) const {
    if (host) return host->message(text, caption, icon, buttons);
    return buttons == Buttons::YesNo ? Answer::Yes : Answer::Ok;
}

std::string Format(const char* format, ...) {
    char small[256];
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first vsnprintf consumes args, so a second pass needs this copy.
    va_copy(copy, args);
    int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    std::string out;
    if (n < 0) {
        va_end(copy);
        return out;
    }
    // n leaves out the terminating null: 255 characters fit in small, 256 need the second pass.
    if (static_cast<size_t>(n) < sizeof small) {
        out.assign(small, static_cast<size_t>(n));
    } else {
        out.resize(static_cast<size_t>(n));
        std::vsnprintf(out.data(), static_cast<size_t>(n) + 1, format, copy);
    }
    va_end(copy);
    return out;
}

} // namespace fw
