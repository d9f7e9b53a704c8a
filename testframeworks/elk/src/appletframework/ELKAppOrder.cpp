/* Case kinds, case choice and case order. Run control reads a kind's meaning from one table
 * instead of naming kind numbers where it acts, so a kind is described in one place. */
#include "ELKApp.h"

namespace {

/* Indexed by ELK_KIND_*. Columns: interactive, automated, always chosen, chosen by a configured
 * run unnamed, first group, writes resume record, exit requested, Continue/Retry verdicts, end,
 * label. */
const ELKKindProps kKinds[ELK_KIND_LAST + 1] = {
    /* ELK_KIND_AUTO */ {0, 1, 0, 0, 0, 0, 0, 0, ELK_END_RETURN, "Automated"},
    /* ELK_KIND_VERDICT */ {1, 0, 0, 0, 1, 0, 0, 0, ELK_END_VERDICT, "Interactive"},
    /* ELK_KIND_WAIT_VERDICT */ {1, 0, 0, 0, 1, 0, 0, 0, ELK_END_RESUME_VERDICT, "Interactive"},
    /* ELK_KIND_AUTO_WAIT */ {0, 1, 0, 0, 0, 0, 0, 0, ELK_END_RESUME, "Automated"},
    /* ELK_KIND_SAVE_WAIT */ {1, 0, 0, 0, 1, 1, 0, 0, ELK_END_RESUME_SAVED, "Interactive"},
    /* ELK_KIND_PROCESS */ {1, 1, 1, 1, 1, 0, 0, 0, ELK_END_RESUME, "Processing"},
    /* ELK_KIND_INTERACTIVE_WAIT */ {1, 0, 0, 0, 1, 0, 0, 0, ELK_END_RESUME, "Interactive"},
    /* ELK_KIND_AUTO_PROCESS */ {0, 1, 0, 1, 0, 0, 0, 0, ELK_END_RESUME, "Processing"},
    /* ELK_KIND_SAVE_WAIT_LATE */ {1, 0, 0, 1, 0, 1, 0, 0, ELK_END_RESUME_SAVED, "Interactive"},
    /* ELK_KIND_SAVE_EXIT: the record is written, but ELK has stepped aside, so the applet's own
     * resume ends it as well as IELKEXT_ResumeTest */
    {1, 0, 0, 0, 1, 1, 1, 0, ELK_END_RESUME, "Interactive"},
    /* ELK_KIND_SAVE_CONTINUE */ {1, 0, 0, 0, 1, 1, 0, 1, ELK_END_RESUME_SAVED, "Interactive"},
    /* ELK_KIND_WAIT_CONTINUE */ {1, 0, 0, 0, 1, 0, 0, 1, ELK_END_RESUME_VERDICT, "Interactive"},
    /* ELK_KIND_CONTINUE */ {1, 0, 0, 0, 1, 0, 0, 1, ELK_END_VERDICT, "Interactive"},
    /* ELK_KIND_AUTO_SAVE_WAIT: the progress screen has always called it interactive */
    {0, 1, 0, 0, 0, 1, 0, 0, ELK_END_RESUME_SAVED, "Interactive"},
};

/* A module may hand over any number as a kind: such a case is never chosen by a run flag, runs
 * last when chosen otherwise, and ends the module's run once it has run. */
const ELKKindProps kUnknownKind = {0, 0, 0, 0, 0, 0, 0, 0, ELK_END_UNKNOWN, "Interactive"};

XRTBool ChosenBySelection(char **selected, const char *name)
{
    if (!selected) {
        return 1;
    }
    for (char **item = selected; *item; ++item) {
        if (ELK_H->strcmp(*item, "*") == 0 || ELK_H->strcmp(*item, name) == 0) {
            return 1;
        }
    }
    return 0;
}

} // namespace

extern "C" {

const ELKKindProps *ELKKind_Props(int32_t kind)
{
    return (kind >= 0 && kind <= ELK_KIND_LAST) ? &kKinds[kind] : &kUnknownKind;
}

XRTBool ELKTest_KindChosen(int32_t kind, int32_t runFlag)
{
    const ELKKindProps *props = ELKKind_Props(kind);
    if (runFlag == ELK_RUN_INTERACTIVE) {
        return props->interactive;
    }
    if (runFlag == ELK_RUN_AUTOMATED) {
        return props->automated;
    }
    return 0;
}

const char *ELKTest_KindLabel(int32_t kind)
{
    return ELKKind_Props(kind)->label;
}

XRTBool ELKOrder_IsChosen(int32_t kind, const char *name, int32_t flags, int32_t runType, const char *cfg,
                          char **selected)
{
    const ELKKindProps *props = ELKKind_Props(kind);
    XRTBool chosen = 0;
    if ((flags & ELK_RUN_CONFIGURED) && cfg) {
        if (props->configAlways) {
            chosen = 1;
        } else if (ELKCfg_NamesCase(cfg, name)) {
            switch (runType) {
            case ELK_RUNTYPE_AUTOMATED:
                chosen = props->automated;
                break;
            case ELK_RUNTYPE_INTERACTIVE:
                chosen = props->interactive;
                break;
            default:
                chosen = 1;
                break;
            }
        }
    }
    if ((flags & ELK_RUN_INTERACTIVE) && props->interactive) {
        chosen = 1;
    }
    if ((flags & ELK_RUN_AUTOMATED) && props->automated) {
        chosen = 1;
    }
    if ((flags & ELK_RUN_SELECTED) && !chosen) {
        chosen = ChosenBySelection(selected, name);
    }
    return chosen || props->alwaysChosen;
}

void ELKOrder_Link(ELKTestList *list, int32_t flags, int32_t runType, const char *cfg, char **selected)
{
    ELKTestEntry *firstHead = nullptr, *firstTail = nullptr;
    ELKTestEntry *secondHead = nullptr, *secondTail = nullptr;
    for (uint16_t i = 0; i < list->count; ++i) {
        ELKTestEntry *entry = &list->entries[i];
        entry->next = nullptr;
        if (!ELKOrder_IsChosen(entry->kind, entry->name, flags, runType, cfg, selected)) {
            continue;
        }
        const XRTBool first = ELKKind_Props(entry->kind)->firstGroup;
        ELKTestEntry **head = first ? &firstHead : &secondHead;
        ELKTestEntry **tail = first ? &firstTail : &secondTail;
        if (*tail) {
            (*tail)->next = entry;
        } else {
            *head = entry;
        }
        *tail = entry;
    }
    if (firstTail) {
        firstTail->next = secondHead;
    } else {
        firstHead = secondHead;
    }
    list->first = firstHead;
}

} // extern "C"
