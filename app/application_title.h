#pragma once

#include <QString>

namespace pelomar {

inline constexpr char kProductTitle[] = "Pelomar";
inline constexpr int kMaxApplicationTitleLength = 40;

// The title that untitled message boxes show: the product title without its last word,
// shortened word by word until it fits. A title without a space stays whole.
QString applicationTitleFor(const QString& productTitle);

}  // namespace pelomar
