/*
 * Compiles the pattern anew for each call, runs it once over the text and frees everything before
 * returning; a match may start anywhere, so "b" matches "abc".
 */
#include "core/base/pcre.h"

// Must come before the include: it makes the plain pcre2 names mean the 16-bit library, whose code
// units fit those of QString.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

bool PcreMatch(const QString& pattern, const QString& subject, bool caseless)
{
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    uint32_t options = PCRE2_UTF | PCRE2_DOLLAR_ENDONLY;
    if (caseless)
        options |= PCRE2_CASELESS;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.utf16()), pattern.size(),
                                     options, &errorCode, &errorOffset, nullptr);
    if (!code)
        return false;
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(code, nullptr);
    const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.utf16()), subject.size(), 0, 0,
                               md, nullptr);
    pcre2_match_data_free(md);
    pcre2_code_free(code);
    return rc >= 0;
}
