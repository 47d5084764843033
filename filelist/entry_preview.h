// A small picture of a list entry for its tooltip, decoded at reduced size so that even a large
// photo shows at once.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStyledItemDelegate>
#include <memory>
#include <optional>

namespace pelomar {

inline constexpr int kPreviewLongerSide = 160;
// Above this the decode would hold the window for seconds (a progressive JPEG keeps every
// coefficient of the whole picture), and a small file can claim any size. The largest camera
// pictures stay below it.
inline constexpr qint64 kPreviewPixelLimit = 120'000'000;

struct EntryPreview {
    // Upright, at most kPreviewLongerSide on its longer side; null when there is nothing to show.
    QImage picture;
    // The whole picture's size as a person sees it (turned when the file asks for a turn).
    QSize originalSize;
    // Why there is no picture, in words; empty when there is one.
    QString problem;
};

// Reads the file at path (the file system's own bytes) for its preview. Never fails: a missing,
// unreadable, foreign or damaged file gives a preview that says so. Safe on any thread.
EntryPreview makeEntryPreview(const QByteArray& path, int longerSide = kPreviewLongerSide);

// Rich text for a tooltip: the picture with its size below it, or the problem.
QString entryPreviewToolTip(const EntryPreview& preview);

// Shows the preview of the entry under the pointer as the list's tooltip. Away from the entries
// the event goes on to the list, which shows its own hint.
//
// The file is read on a thread of its own, never on the window's: a file on a share whose
// server has gone must not freeze the window. While the reading is under way the tooltip shows
// what was read last for that entry, or nothing; it appears once the reading is done, if the
// pointer still rests on that entry. One reading runs at a time; a stuck one holds up only
// previews.
class EntryPreviewDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    explicit EntryPreviewDelegate(QObject* parent = nullptr);
    ~EntryPreviewDelegate() override;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // True while a file is being read for a preview.
    bool isReading() const { return m_reading; }

  private:
    struct Stamp {
        QDateTime modified;
        qint64 size = -1;
        friend bool operator==(const Stamp&, const Stamp&) = default;
    };
    // What a reading found: the file's stamp and its tooltip.
    struct Reading {
        QByteArray path;
        Stamp stamp;
        QString toolTip;
    };
    struct Wanted {
        QByteArray path;
        QPoint globalPos;
        QPointer<QWidget> view;
        QRect rect;
    };
    struct Mailbox;

    void startReading(const QByteArray& path);
    void readingDone(const Reading& reading);

    // The entry the pointer rests on now.
    std::optional<Wanted> m_wanted;
    // The last reading done: while a tooltip is up every small pointer move asks again, and
    // the same unchanged file is not decoded twice.
    std::optional<Reading> m_last;
    bool m_reading = false;
    std::shared_ptr<Mailbox> m_mailbox;
};

}  // namespace pelomar
