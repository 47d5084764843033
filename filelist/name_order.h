// The order in which a folder's names enter the list: the one a file manager shows. Digits
// count as numbers ("img2" before "img10"), letter case is folded, and the rest follows the
// user's locale.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QCollator>
#include <QString>
#include <algorithm>
#include <utility>
#include <vector>

namespace pelomar {

// Compares names given as the file system's bytes. Names that are not valid UTF-8 are compared
// by their text as the list shows it; two names that look the same there keep their byte order,
// so no two different names ever compare equal. Not shared between threads: each thread makes
// its own.
class NameOrder {
  public:
    // The user's collation (LC_COLLATE).
    NameOrder();
    explicit NameOrder(const QLocale& locale);

    bool before(const QByteArray& a, const QByteArray& b) const;
    // Sorts in place; nameOf gives an item's name. Each name is turned into text once.
    template <class Item, class NameOf>
    void sort(std::vector<Item>& items, NameOf nameOf) const;
    // The same for items that know their name's text already (displayTextOf of the name).
    template <class Item, class NameOf, class TextOf>
    void sort(std::vector<Item>& items, NameOf nameOf, TextOf textOf) const;
    void sort(QByteArrayList& names) const;

  private:
    struct Key {
        QString text;
        QByteArray bytes;
    };
    static Key keyOf(const QByteArray& name);
    bool before(const Key& a, const Key& b) const;

    QCollator m_collator;
};

template <class Item, class NameOf>
void NameOrder::sort(std::vector<Item>& items, NameOf nameOf) const {
    sort(items, nameOf, [&nameOf](const Item& item) { return keyOf(nameOf(item)).text; });
}

template <class Item, class NameOf, class TextOf>
void NameOrder::sort(std::vector<Item>& items, NameOf nameOf, TextOf textOf) const {
    std::vector<std::pair<Key, Item>> keyed;
    keyed.reserve(items.size());
    for (Item& item : items) {
        Key key{textOf(item), nameOf(item)};
        keyed.emplace_back(std::move(key), std::move(item));
    }
    std::sort(keyed.begin(), keyed.end(),
              [this](const auto& a, const auto& b) { return before(a.first, b.first); });
    items.clear();
    for (auto& [key, item] : keyed) items.push_back(std::move(item));
}

}  // namespace pelomar
