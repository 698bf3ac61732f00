#pragma once

#include <QString>

// PCRE2 match of a whole pattern against a text. "$" matches only at the very
// end (no trailing newline). An invalid pattern matches nothing.
bool PcreMatch(const QString& pattern, const QString& subject, bool caseless = false);
