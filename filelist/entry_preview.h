// A small picture of a list entry for its tooltip, decoded at reduced size so that even a large
// photo shows at once.
#pragma once

#include <QDateTime>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStyledItemDelegate>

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

// Reads the file at path for its preview. Never fails: a missing, unreadable, foreign or damaged
// file gives a preview that says so.
EntryPreview makeEntryPreview(const QString& path, int longerSide = kPreviewLongerSide);

// Rich text for a tooltip: the picture with its size below it, or the problem.
QString entryPreviewToolTip(const EntryPreview& preview);

// Shows the preview of the entry under the pointer as the list's tooltip. Away from the entries
// the event goes on to the list, which shows its own hint.
class EntryPreviewDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

  private:
    QString toolTipFor(const QString& path);

    // While a tooltip is up every small pointer move asks again; the same unchanged file is not
    // decoded twice.
    QString m_lastPath;
    QDateTime m_lastModified;
    qint64 m_lastSize = -1;
    QString m_lastToolTip;
};

}  // namespace pelomar
