/*
 * Maps the "Existing" choice to and from its stored setting text; reading compares the stored text
 * with each choice's text, ignoring case, so "skip" reads as Skip.
 */
#include "batch/output_options.h"

namespace pelomar {

namespace {

// The choices reading tries, in this order.
constexpr ExistingPng kChoices[] = {ExistingPng::Replace, ExistingPng::Skip, ExistingPng::Number};

}  // namespace

QString settingTextOf(ExistingPng existing) {
    switch (existing) {
        case ExistingPng::Skip:
            return QStringLiteral("Skip");
        case ExistingPng::Number:
            return QStringLiteral("Number");
        case ExistingPng::Replace:
            // Replace, and any value outside the enum, falls through to "Replace".
            break;
    }
    return QStringLiteral("Replace");
}

ExistingPng existingPngFromSetting(const std::optional<QString>& stored) {
    if (!stored) return ExistingPng::Replace;
    for (const ExistingPng choice : kChoices)
        if (stored->compare(settingTextOf(choice), Qt::CaseInsensitive) == 0) return choice;
    return ExistingPng::Replace;
}

}  // namespace pelomar
