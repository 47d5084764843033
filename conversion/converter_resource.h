// Where the run gets the converter program that it writes out for each run.
#pragma once

#include <QByteArray>
#include <QString>

namespace pelomar {

class ConverterSource {
  public:
    virtual ~ConverterSource() = default;
    // The whole converter program; empty when it cannot be had.
    virtual QByteArray converterBytes() = 0;
};

// The converter carried inside the program as a Qt resource, byte for byte as it was built.
class ResourceConverterSource final : public ConverterSource {
  public:
    static QString resourcePath();
    QByteArray converterBytes() override;
};

// File name under which the converter is written out for a run.
QString converterFileName();

}  // namespace pelomar
