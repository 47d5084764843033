// How a run fared: how many entries it took up and converted, which failed and why, and the
// message that ends it.
#pragma once

#include <QList>
#include <QString>

namespace pelomar {

class RunTally {
  public:
    // A run begins with count entries.
    void begin(int count);
    // An entry is taken up (its turn came while it was still listed).
    void attempted() { ++m_attempted; }
    // Its result is in place, in folder; toChosenFolder when that is the chosen output folder.
    void converted(const QString& folder, bool toChosenFolder);
    // It could not be converted. name: the user's file name (the whole path when it has none).
    void failed(const QString& name, const QString& reason);
    // It was converted, but its result could not be given the source's date.
    void dateNotKept(const QString& name, const QString& reason);

    int convertedCount() const { return m_converted; }
    int attemptedCount() const { return m_attempted; }
    int failureCount() const { return static_cast<int>(m_failures.size()); }
    // Every result went to one chosen folder: that folder. Empty otherwise.
    QString oneResultFolder() const;

    // "Done.", or after the stop button "Stopped." and how far the run got; then the failures.
    QString finalMessage(bool stoppedByUser) const;

  private:
    struct Failure {
        QString name;
        QString reason;
    };
    int m_total = 0;
    int m_attempted = 0;
    int m_converted = 0;
    bool m_allToOneFolder = true;
    QString m_resultFolder;
    QList<Failure> m_failures;
    QList<Failure> m_datesNotKept;
};

}  // namespace pelomar
