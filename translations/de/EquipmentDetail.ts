<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>EquipmentDetail</name>
    <message>
        <source>Nothing selected</source>
        <translation>Nichts ausgewählt</translation>
    </message>
    <message>
        <source>Pick a setup, a telescope, a camera or a filter on the left to see how it is used.</source>
        <translation>Wählen Sie links ein Setup, ein Teleskop, eine Kamera oder einen Filter, um zu sehen, wie es genutzt wird.</translation>
    </message>
    <message>
        <source>named rig</source>
        <translation>benannte Kombination</translation>
    </message>
    <message>
        <source>Edit setup…</source>
        <translation>Setup bearbeiten…</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Use in the archive</source>
        <translation>Verwendung im Archiv</translation>
    </message>
    <message>
        <source>Sessions</source>
        <translation>Sitzungen</translation>
    </message>
    <message>
        <source>Projects</source>
        <translation>Projekte</translation>
    </message>
    <message>
        <source>What it is made of</source>
        <translation>Woraus es besteht</translation>
    </message>
    <message>
        <source>Camera</source>
        <translation>Kamera</translation>
    </message>
    <message>
        <source>Telescope / optic</source>
        <translation>Teleskop / Optik</translation>
    </message>
    <message>
        <source>Sensor</source>
        <translation>Sensor</translation>
    </message>
    <message>
        <source>confirmed name</source>
        <translation>bestätigter Name</translation>
    </message>
    <message>
        <source>header spelling, not confirmed</source>
        <translation>Schreibweise aus dem Header, nicht bestätigt</translation>
    </message>
    <message>
        <source>Confirm name…</source>
        <translation>Namen bestätigen…</translation>
    </message>
    <message>
        <source>Take confirmation back</source>
        <translation>Bestätigung zurücknehmen</translation>
    </message>
    <message>
        <source>Merge…</source>
        <translation>Zusammenführen…</translation>
    </message>
    <message>
        <source>Looks like a near miss for “{name}”, which is already confirmed for another spelling in this archive.</source>
        <translation>Sieht aus wie eine knapp verfehlte Schreibweise von „{name}“, das in diesem Archiv schon für eine andere Schreibweise bestätigt ist.</translation>
    </message>
    <message>
        <source>This looks like a mount rather than a telescope. Capture software writes the mount into TELESCOP, and what the telescope actually was is not in the file.</source>
        <translation>Das sieht eher nach einer Montierung als nach einem Teleskop aus. Aufnahmeprogramme schreiben die Montierung in TELESCOP, und welches Teleskop tatsächlich verwendet wurde, steht nicht in der Datei.</translation>
    </message>
    <message>
        <source>Nothing in the archive suggests a name for this one.</source>
        <translation>Nichts im Archiv legt hierfür einen Namen nahe.</translation>
    </message>
    <message>
        <source>Frames</source>
        <translation>Aufnahmen</translation>
    </message>
    <message>
        <source>Lights</source>
        <translation>Lights</translation>
    </message>
    <message>
        <source>Known from FITS headers</source>
        <translation>Aus FITS-Headern bekannt</translation>
    </message>
    <message>
        <source>Values recorded for this camera across the archive. More than one value means that different capture modes or image sizes occur.</source>
        <translation>Werte, die für diese Kamera im ganzen Archiv aufgezeichnet sind. Mehr als ein Wert bedeutet, dass verschiedene Aufnahmemodi oder Bildgrößen vorkommen.</translation>
    </message>
    <message>
        <source>No camera details were found in the FITS headers.</source>
        <translation>In den FITS-Headern wurden keine Kameradaten gefunden.</translation>
    </message>
    <message>
        <source>Spellings in the headers</source>
        <translation>Schreibweisen in den Headern</translation>
    </message>
    <message>
        <source>Every string in the archive that is filed under this name.</source>
        <translation>Jede Zeichenfolge im Archiv, die unter diesem Namen geführt wird.</translation>
    </message>
    <message>
        <source>This name occurs in no frame header.</source>
        <translation>Dieser Name kommt in keinem Aufnahme-Header vor.</translation>
    </message>
    <message>
        <source>Setups using it</source>
        <translation>Setups, die es verwenden</translation>
    </message>
    <message>
        <source>No named setup uses this component yet.</source>
        <translation>Noch kein benanntes Setup verwendet diese Komponente.</translation>
    </message>
    <message>
        <source>described</source>
        <translation>beschrieben</translation>
    </message>
    <message>
        <source>not described yet</source>
        <translation>noch nicht beschrieben</translation>
    </message>
    <message>
        <source>Describe filter…</source>
        <translation>Filter beschreiben…</translation>
    </message>
    <message>
        <source>Until this filter is described, no frame taken through it can be assessed against its own line.</source>
        <translation>Solange dieser Filter nicht beschrieben ist, kann keine durch ihn aufgenommene Aufnahme an ihrer eigenen Linie bewertet werden.</translation>
    </message>
    <message>
        <source>What it passes</source>
        <translation>Was er durchlässt</translation>
    </message>
    <message>
        <source>Name in header</source>
        <translation>Name im Header</translation>
    </message>
    <message>
        <source>Passes</source>
        <translation>Lässt durch</translation>
    </message>
    <message>
        <source>Effective width</source>
        <translation>Effektive Breite</translation>
    </message>
    <message>
        <source>{width} nm</source>
        <translation>{width} nm</translation>
    </message>
    <message>
        <source>Every filter string filed under this component.</source>
        <translation>Jede Filterbezeichnung, die unter dieser Komponente geführt wird.</translation>
    </message>
    <message>
        <source>This filter occurs in no frame header.</source>
        <translation>Dieser Filter kommt in keinem Aufnahme-Header vor.</translation>
    </message>
</context>
</TS>
