<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>Plurals</name>
    <message>
        <source>{count} file</source>
        <translation>{count} Datei</translation>
    </message>
    <message>
        <source>{count} files</source>
        <translation>{count} Dateien</translation>
    </message>
    <message>
        <source>{count} frame</source>
        <translation>{count} Aufnahme</translation>
    </message>
    <message>
        <source>{count} frames</source>
        <translation>{count} Aufnahmen</translation>
    </message>
    <message>
        <source>{count} light</source>
        <translation>{count} Light</translation>
    </message>
    <message>
        <source>{count} lights</source>
        <translation>{count} Lights</translation>
    </message>
    <message>
        <source>{count} subframe</source>
        <translation>{count} Einzelbild</translation>
    </message>
    <message>
        <source>{count} subframes</source>
        <translation>{count} Einzelbilder</translation>
    </message>
    <message>
        <source>{count} night</source>
        <translation>{count} Nacht</translation>
    </message>
    <message>
        <source>{count} nights</source>
        <translation>{count} Nächte</translation>
    </message>
    <message>
        <source>{count} night</source>
        <comment>after a preposition</comment>
        <translation>{count} Nacht</translation>
    </message>
    <message>
        <source>{count} nights</source>
        <comment>after a preposition</comment>
        <translation>{count} Nächten</translation>
    </message>
    <message>
        <source>{count} project</source>
        <comment>after a preposition</comment>
        <translation>{count} Projekt</translation>
    </message>
    <message>
        <source>{count} projects</source>
        <comment>after a preposition</comment>
        <translation>{count} Projekten</translation>
    </message>
    <message>
        <source>{count} session</source>
        <translation>{count} Sitzung</translation>
    </message>
    <message>
        <source>{count} sessions</source>
        <translation>{count} Sitzungen</translation>
    </message>
    <message>
        <source>{count} observing session</source>
        <translation>{count} Beobachtungssitzung</translation>
    </message>
    <message>
        <source>{count} observing sessions</source>
        <translation>{count} Beobachtungssitzungen</translation>
    </message>
    <message>
        <source>{count} project</source>
        <translation>{count} Projekt</translation>
    </message>
    <message>
        <source>{count} projects</source>
        <translation>{count} Projekte</translation>
    </message>
    <message>
        <source>{count} camera</source>
        <translation>{count} Kamera</translation>
    </message>
    <message>
        <source>{count} cameras</source>
        <translation>{count} Kameras</translation>
    </message>
    <message>
        <source>{count} raw file</source>
        <translation>{count} Rohdatei</translation>
    </message>
    <message>
        <source>{count} raw files</source>
        <translation>{count} Rohdateien</translation>
    </message>
</context>
</TS>
