#include "filelist/name_order.h"

#include "filelist/file_entry.h"

namespace pelomar {

namespace {

// The locale that sorts names: LC_COLLATE's (or LC_ALL's, or LANG's). Qt compares plainly in the
// C locale, numbers digit by digit and capitals first, which no file manager does; there the
// language-neutral order of English stands in.
QLocale collationLocale() {
    const QLocale locale = QLocale().collation();
    return locale.language() == QLocale::C ? QLocale(QLocale::English) : locale;
}

}  // namespace

NameOrder::NameOrder() : NameOrder(collationLocale()) {}

NameOrder::NameOrder(const QLocale& locale) : m_collator(locale) {
    m_collator.setNumericMode(true);
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
}

NameOrder::Key NameOrder::keyOf(const QByteArray& name) {
    return {displayTextOf(name), name};
}

bool NameOrder::before(const Key& a, const Key& b) const {
    const int order = m_collator.compare(a.text, b.text);
    if (order != 0) return order < 0;
    // "IMG1" beside "img1", or two names whose undecodable bytes both show as marks.
    return a.bytes < b.bytes;
}

bool NameOrder::before(const QByteArray& a, const QByteArray& b) const {
    return before(keyOf(a), keyOf(b));
}

void NameOrder::sort(QByteArrayList& names) const {
    std::vector<QByteArray> items(names.begin(), names.end());
    sort(items, [](const QByteArray& name) -> const QByteArray& { return name; });
    names = QByteArrayList(items.begin(), items.end());
}

}  // namespace pelomar
