#pragma once

#include <QtGlobal>

#include <optional>

namespace qv {

// What the archive model keeps for the length of a filing or import run instead of finding it
// again for every item: the destination folders of the periods, agent stores and stores, and the
// settings they are named and routed by. A value kept during a run holds while nothing may have
// changed it: the generation moves on when this process changes the configuration, when the
// configuration server's change number moves (another program changed it), and on a rename or
// structure change of the archive (invalidate()). Outside a run nothing is kept.
class RunScope
{
public:
    // A run under way for the object's life; scopes may nest.
    RunScope();
    ~RunScope();
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

    static bool active() { return s_depth > 0; }
    // The generation of what is kept now; 0 outside a run.
    static quint64 generation();
    // A rename or structure change of the archive: what was kept is found again.
    static void invalidate() { ++s_renames; }

private:
    struct Signature
    {
        quint64 changesMade;
        quint64 renames;
        quint64 configNumber;
        bool operator==(const Signature&) const = default;
    };
    static inline int s_depth = 0;
    static inline quint64 s_generation = 0;
    static inline quint64 s_renames = 0;
    static inline std::optional<Signature> s_lastSignature;
};

// One value kept for the run (see RunScope).
template <typename T> class RunKept
{
public:
    // The value kept in the current generation, or none.
    const T* get() const
    {
        const quint64 now = RunScope::generation();
        return m_value && now != 0 && now == m_generation ? &*m_value : nullptr;
    }
    // Keeps the value for the rest of the generation; does nothing outside a run.
    const T& keep(const T& value)
    {
        m_generation = RunScope::generation();
        if (m_generation != 0)
            m_value = value;
        else
            m_value.reset();
        return value;
    }
    void drop() { m_value.reset(); }

private:
    std::optional<T> m_value;
    quint64 m_generation = 0;
};

} // namespace qv
