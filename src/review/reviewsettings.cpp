/*
 * Keeps one process-wide copy of the review settings behind a mutex; readers get their own copy,
 * and a non-positive answer limit becomes the default.
 */
#include "review/reviewsettings.h"

#include <mutex>

namespace {
std::mutex g_mutex;
TReviewSettings g_settings;
} // namespace

TReviewSettings GetReviewSettings()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_settings;
}

void SetReviewSettings(const TReviewSettings& settings)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_settings = settings;
    if (g_settings.MaxAnswerBytes <= 0)
        g_settings.MaxAnswerBytes = TReviewSettings::DefaultMaxAnswerBytes;
}
