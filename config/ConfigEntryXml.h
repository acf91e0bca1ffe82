#pragma once

#include "platform/runtime/AutomationTypes.h"

#include <QDomElement>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

class QFile;
class QSaveFile;
class QXmlStreamWriter;

namespace qv {

class ConfigEntry;
class ConfigXmlNodes;

// Reads and writes configuration entries as XML: one "ConfigEntry" element per entry with its
// name, type, flags and dates as attributes and its value as text (a collection's children as
// child elements), whole documents as text, and files. A failure is logged under the entry's
// member that asked (Save, Load, LoadFromFile, XML, SaveToFile) and returns false or nothing.
//
// Documents are read in one pass of a stream reader (ConfigXmlNodes) and the entries built from
// what it read; they are written straight from the entries by a stream writer. Both take time in
// proportion to the number of entries.
class ConfigEntryXml
{
public:
    // Writes the entry's subtree into the element; false (logged) when part of it was not written.
    static bool save(ConfigEntry& entry, QDomElement& element);
    // Replaces the entry's attributes and content with the element's; counts what it dropped.
    static bool load(ConfigEntry& entry, const QDomElement& element);
    static bool loadFile(ConfigEntry& entry, const QString& fileName);
    // A reference below an entry and the content it is to take.
    struct Content
    {
        QString reference;
        QVariant value;
    };
    using Contents = std::vector<Content>;
    // All or nothing: the entry takes the file's fields and children in one step once every
    // element of it loaded and every given content was taken into it; a file that fails part-way,
    // loads without an element, or refuses a content, leaves the entry as it was. Nodes that hold
    // no entry (comments, processing instructions) are passed over, as the load in place does.
    static bool loadFileWhole(ConfigEntry& entry, const QString& fileName, const Contents& contents = {});
    static void loadText(ConfigEntry& entry, const QString& text);
    // The entry's subtree as a document; ok false (and no text) when part of it was not written.
    static QString documentText(ConfigEntry& entry, bool* ok);
    // Writes the document to the file through a save file; throws AutomationError 75 when it cannot,
    // or, given writeFailure, returns false with the reason there when the file could not be
    // written (a document of which part was not written throws or returns false as before).
    static bool saveFile(ConfigEntry& entry, const QString& path, QString* writeFailure = nullptr);
    // The entry's subtree as the bytes of a file; none when part of it was not written (logged).
    // Throws AutomationError 75, naming the path, when a text cannot be encoded.
    static std::optional<QByteArray> fileBytes(ConfigEntry& entry, const QString& path);
    // Writes the bytes to the file through a save file: the old file stays whole until every byte
    // of the new one is on the disk (flushed and synced), and then commit puts it in place (by
    // default QSaveFile::commit). The failure's text, empty when written. Touches no entry: any
    // thread may call it.
    using Commit = std::function<bool(QSaveFile&)>;
    static QString writeFile(const QString& path, const QByteArray& bytes, const Commit& commit = {});
    // The entries of a subtree as a save writes them, taken in one walk of the tree, so that the
    // document can be written on another thread while the tree goes on changing: each entry's
    // level below the top, name, type and content, the entries in document order.
    struct SnapshotItem
    {
        int level = 0;
        QString name;
        QString type;
        QVariant content;
    };
    using Snapshot = std::vector<SnapshotItem>;
    static Snapshot snapshot(const ConfigEntry& entry);
    // The snapshot as the bytes of a file, as fileBytes() writes the subtree; none, with the
    // reason, when a content cannot be written. Touches no entry: any thread may call it.
    static std::optional<QByteArray> snapshotBytes(const Snapshot& snapshot, QString* failure);
    // Opens the file (its name set) for reading when it is a regular file, at once whatever it is;
    // false, with the reason, otherwise.
    static bool openForReading(QFile& file, QString* why = nullptr);

private:
    // A whole load's file and the contents it takes before it goes live.
    struct WholeFile
    {
        QString fileName;
        Contents contents;
    };
    using Whole = std::optional<WholeFile>;
    // Loads the element of the nodes (-1: none) into the entry, logging under routine; a whole
    // load refuses a file of which part did not load.
    static bool load(ConfigEntry& entry, const ConfigXmlNodes& nodes, qsizetype element, const char* routine,
        const Whole& whole = std::nullopt);
    // Why the entry cannot take what was loaded into staged; empty when it can.
    static QString takeOverRefusal(const ConfigEntry& entry, const ConfigEntry& staged);
    static bool loadElement(ConfigEntry& entry, const ConfigXmlNodes& nodes, qsizetype element,
        AutomationDate loadTime, int& dropped);
    // Parses the file into nodes; false (logged under routine) when it cannot be read or parsed.
    static bool readFile(ConfigXmlNodes& nodes, const QString& fileName, const char* routine);
    // The document's top "ConfigEntry" element; -1 when there is none.
    static qsizetype topElement(const ConfigXmlNodes& nodes);
    // The entry's own fields that a load sets (not its children, parent or place).
    static void copyFields(const ConfigEntry& from, ConfigEntry& to);
    // Gives the entry the fields, name and children loaded into staged.
    static void takeOver(ConfigEntry& entry, ConfigEntry& staged);
    template <typename Output> static bool write(ConfigEntry& entry, Output& output);
    // The entry's subtree as a whole document; false when part of it was not written.
    static bool writeDocument(ConfigEntry& entry, QXmlStreamWriter& writer);
};

} // namespace qv
