/*
 * Gives each test a temporary directory with its own profile and stores, and an application and
 * MAPI session over it. SetUp points QV_PROFILE_DIR into that directory before it creates the
 * application, and the helpers work through the session it leaves behind, so a derived fixture
 * that overrides SetUp has to call this one first.
 */
#pragma once

#include "platform/outlook/Application.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Folders.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/NameSpace.h"

#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Every test gets its own profile folder and a fresh application over it.
class OutlookFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        qputenv("QV_PROFILE_DIR", (m_dir.path() + QStringLiteral("/profile")).toLocal8Bit());
        QLocale::setDefault(QLocale(QStringLiteral("en_GB")));
        m_app = qv::outlook::Application::create();
        m_session = m_app->getNamespace(QStringLiteral("MAPI"));
    }

    void TearDown() override
    {
        qv::outlook::Item::clearFailures();
        // A failed assertion in SetUp returns before the application exists, yet TearDown still
        // runs, so the pointer can be null here.
        if (m_app)
            m_app->quit();
        QLocale::setDefault(QLocale::c());
    }

    QString path(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name; }

    // Attaches (creating) a store and returns its root folder, the last top-level folder.
    std::shared_ptr<qv::outlook::Folder> attach(const QString& name)
    {
        m_session->addStore(path(name));
        const auto roots = m_session->folders();
        // Positions start at 1, so with two roots the last is item(2).
        return roots->item(roots->count());
    }

    std::shared_ptr<qv::outlook::Folder> inbox()
    {
        return m_session->getDefaultFolder(qv::outlook::NameSpace::FolderInbox);
    }

    std::shared_ptr<qv::outlook::Item> newItem(
        const std::shared_ptr<qv::outlook::Folder>& folder, const QString& subject, int kind = -1)
    {
        auto item = kind < 0 ? folder->items()->add() : folder->items()->add(kind);
        item->setSubject(subject);
        item->save();
        return item;
    }

    // Declared first and so destroyed last: the session and application pointers are released
    // before the directory is deleted.
    QTemporaryDir m_dir;
    std::shared_ptr<qv::outlook::Application> m_app;
    std::shared_ptr<qv::outlook::NameSpace> m_session;
};
