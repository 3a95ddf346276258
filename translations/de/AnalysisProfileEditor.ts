<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>AnalysisProfileEditor</name>
    <message>
        <source>Use TALIX window</source>
        <translation>TALIX-Fenster verwenden</translation>
    </message>
    <message>
        <source>Restrict TALIX window</source>
        <translation>TALIX-Fenster einschränken</translation>
    </message>
    <message>
        <source>Use manual window</source>
        <translation>Manuelles Fenster verwenden</translation>
    </message>
    <message>
        <source>Suitable when any active line is suitable</source>
        <translation>Geeignet, wenn eine aktive Linie geeignet ist</translation>
    </message>
    <message>
        <source>Suitable only when every active line is suitable</source>
        <translation>Nur geeignet, wenn jede aktive Linie geeignet ist</translation>
    </message>
    <message>
        <source>Edit analysis profile</source>
        <translation>Analyseprofil bearbeiten</translation>
    </message>
    <message>
        <source>New analysis profile</source>
        <translation>Neues Analyseprofil</translation>
    </message>
    <message>
        <source>Reusable analysis rules</source>
        <translation>Wiederverwendbare Analyseregeln</translation>
    </message>
    <message>
        <source>Define the decision once, then apply it to a night or an entire project. A profile is copied when used, so later edits never change existing verdicts.</source>
        <translation>Legen Sie die Entscheidung einmal fest und wenden Sie sie dann auf eine Nacht oder ein ganzes Projekt an. Ein Profil wird bei der Verwendung kopiert, spätere Änderungen ändern also nie bestehende Urteile.</translation>
    </message>
    <message>
        <source>e.g. Ha strict</source>
        <translation>z. B. Ha streng</translation>
    </message>
    <message>
        <source>Profile name</source>
        <translation>Profilname</translation>
    </message>
    <message>
        <source>Overall frame verdict</source>
        <translation>Gesamturteil je Aufnahme</translation>
    </message>
    <message>
        <source>Required window coverage</source>
        <translation>Erforderliche Fensterabdeckung</translation>
    </message>
    <message>
        <source>Rules by spectral line</source>
        <translation>Regeln je Spektrallinie</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Enter at least one time window for {line}.</source>
        <translation>Geben Sie mindestens ein Zeitfenster für {line} an.</translation>
    </message>
    <message>
        <source>Activate at least one spectral line.</source>
        <translation>Aktivieren Sie mindestens eine Spektrallinie.</translation>
    </message>
    <message>
        <source>Invalid analysis profile</source>
        <translation>Ungültiges Analyseprofil</translation>
    </message>
    <message>
        <source>a profile needs a name</source>
        <translation>Ein Profil braucht einen Namen</translation>
    </message>
</context>
</TS>
