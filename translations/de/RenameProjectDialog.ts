<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>RenameProjectDialog</name>
    <message>
        <source>Rename project</source>
        <translation>Projekt umbenennen</translation>
    </message>
    <message>
        <source>Only the name changes. No file is moved or renamed, and the header spellings this project is found by stay with it.</source>
        <translation>Nur der Name ändert sich. Keine Datei wird verschoben oder umbenannt, und die Header-Schreibweisen, über die dieses Projekt gefunden wird, bleiben bei ihm.</translation>
    </message>
    <message>
        <source>Project</source>
        <translation>Projekt</translation>
    </message>
    <message>
        <source>Target name</source>
        <translation>Zielname</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>Umbenennen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>“{old}” → “{new}”</source>
        <translation>„{old}“ → „{new}“</translation>
    </message>
    <message>
        <source>“{name}”</source>
        <translation>„{name}“</translation>
    </message>
    <message>
        <source>A project needs a name.</source>
        <translation>Ein Projekt braucht einen Namen.</translation>
    </message>
    <message>
        <source>This project no longer exists.</source>
        <translation>Dieses Projekt gibt es nicht mehr.</translation>
    </message>
    <message>
        <source>Another project already carries this name. Two of one name stop the next scan, because a project is looked up by it.</source>
        <translation>Ein anderes Projekt trägt diesen Namen bereits. Zwei gleichnamige Projekte halten den nächsten Scan auf, weil ein Projekt über seinen Namen gefunden wird.</translation>
    </message>
    <message>
        <source>Stored as “{name}”, the spelling a scan would write for this designation.</source>
        <translation>Gespeichert als „{name}“, in der Schreibweise, die ein Scan für diese Bezeichnung verwenden würde.</translation>
    </message>
    <message>
        <source>This is the name the project already has.</source>
        <translation>Diesen Namen trägt das Projekt bereits.</translation>
    </message>
    <message>
        <source>Folders already written on disk keep the old name. Frames affected: {count}. The next organise run files under the new one.</source>
        <translation>Bereits angelegte Ordner auf dem Datenträger behalten den alten Namen. Betroffene Aufnahmen: {count}. Der nächste Ordnungslauf legt unter dem neuen ab.</translation>
    </message>
    <message>
        <source>The header names this project is recognised by stay with it, so a later scan of the same material still finds it. Names: {count}.</source>
        <translation>Die Headernamen, an denen dieses Projekt erkannt wird, bleiben bei ihm, sodass ein späterer Scan desselben Materials es weiterhin findet. Namen: {count}.</translation>
    </message>
</context>
</TS>
