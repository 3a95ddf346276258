<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>SeparateProjectDialog</name>
    <message>
        <source>{name}  ·  Nights: {nights} · Merged: {when}</source>
        <translation>{name}  ·  Nächte: {nights} · Zusammengeführt: {when}</translation>
    </message>
    <message>
        <source>{name}  ·  Nights: {nights} of {total} · Merged: {when}</source>
        <translation>{name}  ·  Nächte: {nights} von {total} · Zusammengeführt: {when}</translation>
    </message>
    <message>
        <source>Separate project</source>
        <translation>Projekt trennen</translation>
    </message>
    <message>
        <source>Project</source>
        <translation>Projekt</translation>
    </message>
    <message>
        <source>What to separate</source>
        <translation>Was getrennt werden soll</translation>
    </message>
    <message>
        <source>Take back a merge</source>
        <translation>Zusammenführung zurücknehmen</translation>
    </message>
    <message>
        <source>Move nights into a new project</source>
        <translation>Nächte in ein neues Projekt verschieben</translation>
    </message>
    <message>
        <source>For nights that belong to a target of their own, and for merges made before CORVANE recorded them. The new project starts with a name and these nights; goals, stacking plans and processing files stay where they are.</source>
        <translation>Für Nächte, die zu einem eigenen Ziel gehören, und für Zusammenführungen aus der Zeit, bevor CORVANE sie aufzeichnete. Das neue Projekt beginnt mit einem Namen und diesen Nächten; Ziele, Stacking-Pläne und Verarbeitungsdateien bleiben, wo sie sind.</translation>
    </message>
    <message>
        <source>Merge</source>
        <translation>Zusammenführung</translation>
    </message>
    <message>
        <source>New project</source>
        <translation>Neues Projekt</translation>
    </message>
    <message>
        <source>Target name</source>
        <translation>Zielname</translation>
    </message>
    <message>
        <source>Tick the nights that belong to the new project. At least one has to stay behind — a project with nothing left in it is a rename.</source>
        <translation>Haken Sie die Nächte an, die zum neuen Projekt gehören. Mindestens eine muss zurückbleiben – ein Projekt, in dem nichts übrig bleibt, ist eine Umbenennung.</translation>
    </message>
    <message>
        <source>All</source>
        <translation>Alle</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Keine</translation>
    </message>
    <message>
        <source>A merge is taken back whole, so there is nothing to pick. These are the nights that go back with it.</source>
        <translation>Eine Zusammenführung wird als Ganzes zurückgenommen, es ist also nichts auszuwählen. Diese Nächte gehen mit ihr zurück.</translation>
    </message>
    <message>
        <source>This project holds no observing night.</source>
        <translation>Dieses Projekt enthält keine Beobachtungsnacht.</translation>
    </message>
    <message>
        <source>This merge moved no observing night.</source>
        <translation>Diese Zusammenführung hat keine Beobachtungsnacht verschoben.</translation>
    </message>
    <message>
        <source>Separate</source>
        <translation>Trennen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Files are never moved or changed here. This reassigns catalogue entries: the same frames in the same folders, under the project they came from.</source>
        <translation>Hier werden keine Dateien verschoben oder verändert. Es werden Katalogeinträge neu zugeordnet: dieselben Aufnahmen in denselben Ordnern, unter dem Projekt, aus dem sie kamen.</translation>
    </message>
    <message>
        <source>Files are never moved or changed here. This reassigns catalogue entries: the same frames in the same folders, under a new project.</source>
        <translation>Hier werden keine Dateien verschoben oder verändert. Es werden Katalogeinträge neu zugeordnet: dieselben Aufnahmen in denselben Ordnern, unter einem neuen Projekt.</translation>
    </message>
    <message>
        <source>Which merge</source>
        <translation>Welche Zusammenführung</translation>
    </message>
    <message>
        <source>Which nights</source>
        <translation>Welche Nächte</translation>
    </message>
    <message>
        <source>Take back</source>
        <translation>Zurücknehmen</translation>
    </message>
    <message>
        <source>Nothing would be separated.</source>
        <translation>Es würde nichts getrennt.</translation>
    </message>
    <message>
        <source>“{project}” → “{name}”</source>
        <translation>„{project}“ → „{name}“</translation>
    </message>
    <message>
        <source>The project that merge removed comes back as it stood: its nights and frames, the header names it was found by, its stacking plans, capture goals, rating and notes.</source>
        <translation>Das Projekt, das diese Zusammenführung entfernt hat, kehrt zurück, wie es war: seine Nächte und Aufnahmen, die Headernamen, über die es gefunden wurde, seine Stacking-Pläne, Aufnahmeziele, Bewertung und Notizen.</translation>
    </message>
    <message>
        <source>Nothing merged into this project is recorded. Merges are recorded from this version on; older ones are separated by moving their nights out below.</source>
        <translation>Für dieses Projekt ist keine Zusammenführung aufgezeichnet. Zusammenführungen werden ab dieser Version aufgezeichnet; ältere trennen Sie, indem Sie ihre Nächte unten hinausverschieben.</translation>
    </message>
    <message>
        <source>This project no longer exists.</source>
        <translation>Dieses Projekt gibt es nicht mehr.</translation>
    </message>
    <message>
        <source>Choose a merge to take back.</source>
        <translation>Wählen Sie eine Zusammenführung zum Zurücknehmen.</translation>
    </message>
    <message>
        <source>Nothing this merge moved is still in this project.</source>
        <translation>Nichts, was diese Zusammenführung verschoben hat, ist noch in diesem Projekt.</translation>
    </message>
    <message>
        <source>Tick at least one night.</source>
        <translation>Haken Sie mindestens eine Nacht an.</translation>
    </message>
    <message>
        <source>Every night would leave, and an empty project is not a separation. Rename this project instead.</source>
        <translation>Jede Nacht würde gehen, und ein leeres Projekt ist keine Trennung. Benennen Sie dieses Projekt stattdessen um.</translation>
    </message>
    <message>
        <source>The new project needs a name.</source>
        <translation>Das neue Projekt braucht einen Namen.</translation>
    </message>
    <message>
        <source>Another project already carries this name. Two of one name stop the next scan, because a project is looked up by it.</source>
        <translation>Ein anderes Projekt trägt diesen Namen bereits. Zwei gleichnamige Projekte halten den nächsten Scan auf, weil ein Projekt über seinen Namen gefunden wird.</translation>
    </message>
    <message>
        <source>That is not something this dialog can carry out.</source>
        <translation>Das kann dieser Dialog nicht ausführen.</translation>
    </message>
    <message>
        <source>Undo the later capture-block merges before taking back this project merge.</source>
        <translation>Machen Sie die späteren Zusammenführungen der Aufnahmeblöcke rückgängig, bevor Sie diese Projektzusammenführung zurücknehmen.</translation>
    </message>
    <message>
        <source>Undo the later project moves of this material first.</source>
        <translation>Machen Sie zuerst die späteren Projektverschiebungen dieses Materials rückgängig.</translation>
    </message>
    <message>
        <source>The merge history is incomplete or has changed. Review the catalogue history before undoing.</source>
        <translation>Der Verlauf der Zusammenführungen ist unvollständig oder hat sich geändert. Prüfen Sie den Katalogverlauf, bevor Sie etwas rückgängig machen.</translation>
    </message>
    <message>
        <source>A project “{name}” is written for the material that leaves.</source>
        <translation>Für das Material, das geht, wird ein Projekt „{name}“ angelegt.</translation>
    </message>
    <message>
        <source>“{name}” is still there — that merge moved single nights rather than the whole project — so the nights go back into it.</source>
        <translation>„{name}“ gibt es noch – diese Zusammenführung hat einzelne Nächte statt des ganzen Projekts verschoben –, daher gehen die Nächte dorthin zurück.</translation>
    </message>
    <message>
        <source>Part of what this merge moved has since gone elsewhere and cannot come back from here. What is listed above is what returns.</source>
        <translation>Ein Teil dessen, was diese Zusammenführung verschoben hat, ist seitdem anderswohin gegangen und kann von hier nicht zurückkehren. Was oben aufgeführt ist, kehrt zurück.</translation>
    </message>
    <message>
        <source>The header names {names} go with it, so a later scan of that material follows the new route.</source>
        <translation>Die Headernamen {names} gehen mit, sodass ein späterer Scan dieses Materials dem neuen Weg folgt.</translation>
    </message>
    <message>
        <source>The header names {names} stay with “{project}”, because frames that carry them remain there.</source>
        <translation>Die Headernamen {names} bleiben bei „{project}“, weil Aufnahmen, die sie tragen, dort verbleiben.</translation>
    </message>
    <message>
        <source>Darks and bias stay in the project independent calibration pool: {count}.</source>
        <translation>Darks und Bias bleiben im projektunabhängigen Kalibrierbestand: {count}.</translation>
    </message>
    <message>
        <source>Capture goals, stacking plans and processing files stay with “{project}”. Nothing records which of them belonged to these nights.</source>
        <translation>Aufnahmeziele, Stacking-Pläne und Verarbeitungsdateien bleiben bei „{project}“. Nirgends ist festgehalten, welche davon zu diesen Nächten gehörten.</translation>
    </message>
    <message>
        <source>Stored as “{name}”, the spelling a scan would write for this designation.</source>
        <translation>Gespeichert als „{name}“, in der Schreibweise, die ein Scan für diese Bezeichnung verwenden würde.</translation>
    </message>
    <message>
        <source>Nights: {count}</source>
        <translation>Nächte: {count}</translation>
    </message>
    <message>
        <source>Frames: {count}</source>
        <translation>Aufnahmen: {count}</translation>
    </message>
    <message>
        <source>Recorded integration: {duration}</source>
        <translation>Aufgezeichnete Integration: {duration}</translation>
    </message>
    <message>
        <source>Processing files: {count}</source>
        <translation>Verarbeitungsdateien: {count}</translation>
    </message>
    <message>
        <source>Stacking plans: {count}</source>
        <translation>Stacking-Pläne: {count}</translation>
    </message>
    <message>
        <source>Capture goals: {count}</source>
        <translation>Aufnahmeziele: {count}</translation>
    </message>
    <message>
        <source>Nights staying: {count}</source>
        <translation>Bleibende Nächte: {count}</translation>
    </message>
    <message>
        <source>Night</source>
        <translation>Nacht</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>Camera</source>
        <translation>Kamera</translation>
    </message>
    <message>
        <source>Lights</source>
        <translation>Lights</translation>
    </message>
    <message>
        <source>Integration</source>
        <translation>Integration</translation>
    </message>
    <message>
        <source>Observing nights</source>
        <translation>Beobachtungsnächte</translation>
    </message>
</context>
</TS>
