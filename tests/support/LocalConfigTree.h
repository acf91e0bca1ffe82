#pragma once

#include <QString>
#include <memory>

namespace qv {
class ConfigEntry;
} // namespace qv

namespace qv::test {

// A configuration tree in this process, attached as the store's root for the life of the object:
// loaded from the store's own boot file, saved to the given file, and making the entries of boot
// files here as the store would.
class LocalConfigTree
{
public:
    explicit LocalConfigTree(const QString& configFile);
    ~LocalConfigTree();
    LocalConfigTree(const LocalConfigTree&) = delete;
    LocalConfigTree& operator=(const LocalConfigTree&) = delete;

    const std::shared_ptr<ConfigEntry>& root() const { return m_root; }
    ConfigEntry* operator->() const { return m_root.get(); }
    // Attaches the tree again (after a test attached another root or none).
    void attach() const;

private:
    std::shared_ptr<ConfigEntry> m_root;
};

} // namespace qv::test
