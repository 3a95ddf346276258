<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>ProjectFramesPanel</name>
    <message numerus="yes">
        <source>Every night of this project, %n in total.</source>
        <translation>
            <numerusform>Die eine Nacht dieses Projekts.</numerusform>
            <numerusform>Alle Nächte dieses Projekts, %n insgesamt.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Why? (optional, kept with the verdict for %n subframes)</source>
        <translation>
            <numerusform>Warum? (freiwillig, wird beim Urteil für %n Aufnahme festgehalten)</numerusform>
            <numerusform>Warum? (freiwillig, wird beim Urteil für %n Aufnahmen festgehalten)</numerusform>
        </translation>
    </message>
    <message>
        <source>All nights</source>
        <translation>Alle Nächte</translation>
    </message>
    <message>
        <source>Back to automatic</source>
        <translation>Zurück zur Automatik</translation>
    </message>
    <message>
        <source>Decide by hand</source>
        <translation>Von Hand entscheiden</translation>
    </message>
    <message>
        <source>Decided by</source>
        <translation>Entschieden von</translation>
    </message>
    <message>
        <source>Exclude by hand</source>
        <translation>Von Hand ausschließen</translation>
    </message>
    <message>
        <source>Exposure</source>
        <translation>Belichtung</translation>
    </message>
    <message>
        <source>FITS header</source>
        <translation>FITS-Header</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>Keep by hand</source>
        <translation>Von Hand behalten</translation>
    </message>
    <message>
        <source>Keyword</source>
        <translation>Schlüsselwort</translation>
    </message>
    <message>
        <source>Lines</source>
        <translation>Linien</translation>
    </message>
    <message>
        <source>List every subframe of the project. Large projects take a moment.</source>
        <translation>Alle Aufnahmen des Projekts auflisten. Große Projekte brauchen einen Moment.</translation>
    </message>
    <message>
        <source>Night</source>
        <translation>Nacht</translation>
    </message>
    <message>
        <source>Nights of this project</source>
        <translation>Nächte dieses Projekts</translation>
    </message>
    <message>
        <source>No subframes in this project.</source>
        <translation>Keine Aufnahmen in diesem Projekt.</translation>
    </message>
    <message>
        <source>Pick a night to list its subframes. Darker squares are longer recordings.</source>
        <translation>Wähle eine Nacht, um ihre Aufnahmen aufzulisten. Dunklere Felder sind längere Aufnahmezeiten.</translation>
    </message>
    <message>
        <source>Select a subframe to display its FITS header.</source>
        <translation>Wähle eine Aufnahme, um ihren FITS-Header zu sehen.</translation>
    </message>
    <message>
        <source>Select subframes to overrule the automatic verdict. A hand decision is never overwritten by a later assessment, and it records what it replaced.</source>
        <translation>Wähle Aufnahmen, um das automatische Urteil zu überstimmen. Eine Entscheidung von Hand wird von keiner späteren Bewertung überschrieben, und sie hält fest, was sie ersetzt hat.</translation>
    </message>
    <message>
        <source>Subframes</source>
        <translation>Aufnahmen</translation>
    </message>
    <message>
        <source>That night is no longer part of this project.</source>
        <translation>Diese Nacht gehört nicht mehr zu diesem Projekt.</translation>
    </message>
    <message>
        <source>The complete stored header of the selected subframe.</source>
        <translation>Der vollständige gespeicherte Header der gewählten Aufnahme.</translation>
    </message>
    <message>
        <source>This project has no observing nights yet.</source>
        <translation>Dieses Projekt hat noch keine Beobachtungsnächte.</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Wert</translation>
    </message>
    <message>
        <source>Verdict</source>
        <translation>Urteil</translation>
    </message>
    <message>
        <source>by hand</source>
        <translation>von Hand</translation>
    </message>
    <message>
        <source>excluded</source>
        <translation>ausgeschlossen</translation>
    </message>
    <message>
        <source>kept</source>
        <translation>behalten</translation>
    </message>
    <message>
        <source>night model</source>
        <translation>Nachtmodell</translation>
    </message>
    <message>
        <source>not assessed</source>
        <translation>nicht bewertet</translation>
    </message>
    <message>
        <source>Background</source>
        <translation>Hintergrund</translation>
    </message>
    <message>
        <source>Noise</source>
        <translation>Rauschen</translation>
    </message>
    <message>
        <source>Z-score</source>
        <translation>Z-Wert</translation>
    </message>
    <message>
        <source>Outlier</source>
        <translation>Ausreißer</translation>
    </message>
    <message>
        <source>outlier</source>
        <translation>Ausreißer</translation>
    </message>
    <message>
        <source>No pixel measurement yet.</source>
        <translation>Noch keine Pixelmessung.</translation>
    </message>
    <message>
        <source>Taken (local time)</source>
        <translation>Aufgenommen (Ortszeit)</translation>
    </message>
    <message>
        <source>%1 UTC</source>
        <translation>%1 UTC</translation>
    </message>
</context>
</TS>
