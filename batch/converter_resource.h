// Where the run gets the converter program that it writes out for each run, and the in-memory
// file that lets it run where the temporary folder may not hold programs.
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

// A program held in an anonymous in-memory file and started through its descriptor, so that it
// runs even where the temporary folder is mounted without the right to execute (a common
// hardening). The file is sealed once filled: nothing, in this process or in a program it
// started, can change what the next start runs. The descriptor is closed on exec; a program
// started by path() holds no descriptor of it afterwards, except a script, which gets it kept
// open when the CommandLine names it in keepOpenDescriptor, as its interpreter opens the script
// by name. Available on Linux; elsewhere load() always answers false.
class InMemoryProgram {
  public:
    InMemoryProgram() = default;
    ~InMemoryProgram();
    InMemoryProgram(const InMemoryProgram&) = delete;
    InMemoryProgram& operator=(const InMemoryProgram&) = delete;

    // Holds bytes, sealed, as a program that this process may start. False, with nothing held,
    // when the system offers no such file, cannot seal it or will not execute it.
    bool load(const QByteArray& bytes, QString* error = nullptr);
    // The name to start the program by; empty when nothing is held.
    QString path() const;
    // The descriptor that path() names; -1 when nothing is held.
    int descriptor() const { return m_descriptor; }
    void release();

  private:
    int m_descriptor = -1;
};

}  // namespace pelomar
