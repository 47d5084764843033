#include "batch/converter_resource.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>

#include "support/file_actions.h"

namespace pelomar {

QString converterFileName() {
    return QStringLiteral("pelomar-convert");
}

QString ResourceConverterSource::resourcePath() {
    return QStringLiteral(":/converter/") + converterFileName();
}

QByteArray ResourceConverterSource::converterBytes() {
    QFile file(resourcePath());
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

InMemoryProgram::~InMemoryProgram() {
    release();
}

void InMemoryProgram::release() {
    if (m_descriptor >= 0) ::close(m_descriptor);
    m_descriptor = -1;
}

QString InMemoryProgram::path() const {
    if (m_descriptor < 0) return {};
    return QStringLiteral("/proc/self/fd/%1").arg(m_descriptor);
}

namespace {

// Asks for an executable in-memory file outright: where the system makes them non-executable by
// default (vm.memfd_noexec = 1) an unmarked one could not be run. Kernels before 6.3 do not know
// the flag and refuse it; they make every such file executable.
constexpr unsigned kMemfdExec = 0x0010U;

int createExecutableMemoryFile() {
    const char* name = "pelomar-convert";
    const int descriptor = ::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING | kMemfdExec);
    if (descriptor >= 0 || errno != EINVAL) return descriptor;
    return ::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
}

// Every program started from the file runs whatever it holds, so once filled it can never
// change again: not through this descriptor, nor through any other that a started program
// might reach (/proc/PID/fd of this process, say). The last seal forbids lifting the others.
bool sealForGood(int descriptor) {
    constexpr int kContents = F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW;
    if (::fcntl(descriptor, F_ADD_SEALS, kContents) != 0) return false;
    if (::fcntl(descriptor, F_ADD_SEALS, F_SEAL_SEAL) != 0) return false;
    const int seals = ::fcntl(descriptor, F_GET_SEALS);
    return seals >= 0 && (seals & (kContents | F_SEAL_SEAL)) == (kContents | F_SEAL_SEAL);
}

}  // namespace

bool InMemoryProgram::load(const QByteArray& bytes, QString* error) {
    release();
    auto fail = [&](const QString& what) {
        if (error) *error = what + qt_error_string(errno);
        const int cause = errno;
        release();
        errno = cause;
        return false;
    };
    m_descriptor = createExecutableMemoryFile();
    if (m_descriptor < 0) return fail(QStringLiteral("no in-memory file: "));
    if (!writeAllBytes(m_descriptor, bytes.constData(), static_cast<std::size_t>(bytes.size())))
        return fail(QStringLiteral("cannot fill the in-memory file: "));
    if (!sealForGood(m_descriptor)) return fail(QStringLiteral("cannot seal the in-memory file: "));
    // The program is started by this name; it needs /proc, and the system must allow executing
    // the file (a policy can forbid it for every in-memory file).
    if (::access(QFile::encodeName(path()).constData(), X_OK) != 0)
        return fail(QStringLiteral("the in-memory file cannot be run: "));
    return true;
}

}  // namespace pelomar
