#include "core/ProgramInfo.h"
#include "forms/Documents.h"

#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

// The module's one entry (DocumentsModule.cpp). Defined here only where the documents are
// linked in; in the program it is looked up in the module once loaded.
extern "C" [[gnu::weak]] const documents::Module* kalvena_documents();

namespace documents {
namespace {

struct Loaded {
    const Module* module = nullptr;
    QString problem;
};

Loaded load()
{
    if (kalvena_documents)
        return {kalvena_documents(), QString()};
    // Beside the executable as installed (or as built, which keeps the same folders), never from
    // a path the environment could change.
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    const QString path = QDir::cleanPath(QFileInfo(self.canonicalFilePath()).absoluteDir().filePath(
        QStringLiteral(KALVENA_MODULE_FROM_BIN "/documents.so")));
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) // the loader's text names the file
        return {nullptr, QString::fromLocal8Bit(dlerror())};
    using Entry = const Module* (*)();
    auto entry = reinterpret_cast<Entry>(dlsym(handle, "kalvena_documents"));
    if (!entry)
        return {nullptr, QString::fromLocal8Bit(dlerror())};
    const Module* module = entry();
    if (qstrcmp(module->version, program::kVersion) != 0)
        return {nullptr, QStringLiteral("%1: version %2, not the program's %3")
                             .arg(path, QString::fromUtf8(module->version), QString::fromUtf8(program::kVersion))};
    return {module, QString()};
}

} // namespace

const Module* module(QString* problem)
{
    static const Loaded loaded = load();
    if (problem)
        *problem = loaded.problem;
    return loaded.module;
}

} // namespace documents
