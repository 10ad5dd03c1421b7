/*
 * Holds the libgit2 groundwork the commands share: one-time initialization, null-proof readers of
 * the last error, checkout options and the removal of login details from URLs.
 */
#include "Libgit2Support.h"

#include <mutex>

namespace brantel::explorer {

bool ensureLibgit2Initialized()
{
    static std::once_flag once;
    static bool initialized = false;
    // git_libgit2_init returns a positive count on success and a negative code on failure. A
    // failure is remembered and not retried.
    std::call_once(once, [] { initialized = git_libgit2_init() > 0; });
    return initialized;
}

const char* lastGitErrorMessage()
{
    // The text belongs to libgit2 and lasts only until the error changes; without an error the
    // result is "", never null.
    const git_error* error = git_error_last();
    return error && error->message ? error->message : "";
}

bool hasLastGitError()
{
    const git_error* error = git_error_last();
    return error && error->message && error->message[0];
}

int lastGitErrorClass()
{
    const git_error* error = git_error_last();
    return error ? error->klass : GIT_ERROR_NONE;
}

git_checkout_options makeCheckoutOptions(CheckoutMode mode, unsigned int extraFlags)
{
    git_checkout_options options;
    git_checkout_options_init(&options, GIT_CHECKOUT_OPTIONS_VERSION);
    options.checkout_strategy = (mode == CheckoutMode::Force ? GIT_CHECKOUT_FORCE : GIT_CHECKOUT_SAFE) | extraFlags;
    return options;
}

std::string withoutUrlUserInfo(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    size_t position = 0;
    while (position < text.size()) {
        const size_t scheme = text.find("://", position);
        if (scheme == std::string_view::npos)
            break;
        const size_t authority = scheme + 3;
        // The authority ends at the first '/', '?', '#' or white space; an '@' before that
        // ends the user-info. The last '@' counts, as passwords may hold an unescaped '@'.
        size_t end = authority;
        // Quotes end the authority too, so an '@' beyond a quoted URL is not taken for its
        // user-info.
        while (end < text.size() && text[end] != '/' && text[end] != '?' && text[end] != '#' && text[end] != ' ' &&
               text[end] != '\t' && text[end] != '\n' && text[end] != '\r' && text[end] != '\'' && text[end] != '"')
            ++end;
        const size_t at = text.substr(authority, end - authority).rfind('@');
        result.append(text.substr(position, authority - position));
        // The search goes on from here, so several URLs in one text are all handled.
        position = at == std::string_view::npos ? authority : authority + at + 1;
    }
    result.append(text.substr(position));
    return result;
}

} // namespace brantel::explorer
