#pragma once

// The kinds of item the archive's served faces have per-kind members for, one row each. A face
// expands the list into the definitions of its per-kind members (its header declares them one by
// one, where moc sees them), so that a new kind is one row here and one declaration per face.
//
//   X(Stem, Family, Kind, FamilyMembers, StoreMembers, Comparison, HistoryMembers)
//
//   Stem           the members' name after the verb: AddMailItem, ImportMailItem, FindMailItem, ...
//   Family         the ItemFamily that the history's, the period's and the agent store's members
//                  hand on to their level's general operation.
//   Kind           the type of the ItemKinds row whose copy steps the dated store's members take
//                  (the "Object" members take the task requests' row); empty where the store has
//                  no member made from a row.
//   FamilyMembers  the members of the history, the period and the agent store for the family.
//   StoreMembers   the members of the dated store made from the kind's row. Its generic members,
//                  its mail find and its mail deletes have rules of their own and are written out.
//   Comparison     the history's Compare member of the family, by the type of its answer: Number
//                  (the comparison's result), Variant (the result in a variant), or None where no
//                  member is made from the row (the generic messages' compares nothing and is
//                  written out).
//   HistoryMembers the history's own members of the row beyond the family's: File (its filing
//                  handler, File<Stem>) and DeleteItself (Delete<Stem>, which deletes the copy it is
//                  given, of the family's type, with no period asked), as one of None, File,
//                  DeleteItself or FileDeleteItself.
//
// A member column names the operations the level has for the row: Copy (its Add and Import
// members), Find and Delete, as one of None, Find, Copy, CopyFind or CopyFindDelete.
#define QV_FILED_KINDS(X)                                                                                              \
    X(GenericItem, Generic, , CopyFindDelete, None, Variant, File)                                                     \
    X(MailItem, Mail, MailItem, CopyFindDelete, Copy, Number, File)                                                    \
    X(GenMessageItem, GenMessage, , Find, None, None, DeleteItself)                                                    \
    X(AppointmentItem, Appointment, AppointmentItem, CopyFind, CopyFind, Number, FileDeleteItself)                     \
    X(TaskItem, Task, TaskItem, CopyFind, CopyFind, Number, FileDeleteItself)                                          \
    X(ContactItem, Contact, ContactItem, CopyFind, CopyFind, Variant, FileDeleteItself)                                \
    X(DistListItem, DistList, DistListItem, CopyFind, CopyFind, Variant, FileDeleteItself)                             \
    X(NoteItem, Note, NoteItem, CopyFind, CopyFind, Number, FileDeleteItself)                                          \
    X(PostItem, Generic, PostItem, None, CopyFind, None, None)                                                         \
    X(JournalItem, Generic, JournalItem, None, CopyFind, None, None)                                                   \
    X(ReportItem, Generic, ReportItem, None, CopyFind, None, None)                                                     \
    X(DocumentItem, Generic, DocumentItem, None, CopyFind, None, None)                                                 \
    X(MeetingItem, Generic, MeetingItem, None, CopyFind, None, None)                                                   \
    X(Object, Generic, TaskRequestItem, None, Copy, None, None)

// Expands a member column: the face's macro for each operation the column names, given the row's
// remaining arguments.
#define QV_KIND_MEMBERS(Operations, Copy, Find, Delete, ...)                                                           \
    QV_KIND_MEMBERS_##Operations(Copy, Find, Delete, __VA_ARGS__)
#define QV_KIND_MEMBERS_None(Copy, Find, Delete, ...)
#define QV_KIND_MEMBERS_Find(Copy, Find, Delete, ...) Find(__VA_ARGS__)
#define QV_KIND_MEMBERS_Copy(Copy, Find, Delete, ...) Copy(__VA_ARGS__)
#define QV_KIND_MEMBERS_CopyFind(Copy, Find, Delete, ...) Copy(__VA_ARGS__) Find(__VA_ARGS__)
#define QV_KIND_MEMBERS_CopyFindDelete(Copy, Find, Delete, ...) Copy(__VA_ARGS__) Find(__VA_ARGS__) Delete(__VA_ARGS__)

// Expands a comparison column: the face's macro for the Compare member, given the row's stem and
// the member's result type.
#define QV_KIND_COMPARISON(Comparison, Compare, Stem) QV_KIND_COMPARISON_##Comparison(Compare, Stem)
#define QV_KIND_COMPARISON_None(Compare, Stem)
#define QV_KIND_COMPARISON_Number(Compare, Stem) Compare(Stem, qint32)
#define QV_KIND_COMPARISON_Variant(Compare, Stem) Compare(Stem, QVariant)

// Expands a history column: the face's macro for each member the column names, given the row's
// remaining arguments.
#define QV_KIND_HISTORY_MEMBERS(Members, File, DeleteItself, ...)                                                      \
    QV_KIND_HISTORY_##Members(File, DeleteItself, __VA_ARGS__)
#define QV_KIND_HISTORY_None(File, DeleteItself, ...)
#define QV_KIND_HISTORY_File(File, DeleteItself, ...) File(__VA_ARGS__)
#define QV_KIND_HISTORY_DeleteItself(File, DeleteItself, ...) DeleteItself(__VA_ARGS__)
#define QV_KIND_HISTORY_FileDeleteItself(File, DeleteItself, ...) File(__VA_ARGS__) DeleteItself(__VA_ARGS__)
