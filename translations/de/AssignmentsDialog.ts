<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>AssignmentsDialog</name>
    <message>
        <source>Camera not stated</source>
        <translation>Kamera nicht angegeben</translation>
    </message>
    <message>
        <source>Optic not stated</source>
        <translation>Optik nicht angegeben</translation>
    </message>
    <message>
        <source>No coordinates in the header</source>
        <translation>Keine Koordinaten im Header</translation>
    </message>
    <message>
        <source>Capture blocks: {count}</source>
        <translation>Aufnahmeblöcke: {count}</translation>
    </message>
    <message>
        <source>Nights: {count}</source>
        <translation>Nächte: {count}</translation>
    </message>
    <message>
        <source>Lights: {count}</source>
        <translation>Lights: {count}</translation>
    </message>
    <message>
        <source>{first} to {last}</source>
        <translation>{first} bis {last}</translation>
    </message>
    <message>
        <source>Assign setups and sites</source>
        <translation>Setups und Standorte zuordnen</translation>
    </message>
    <message>
        <source>A filter change starts a new capture block, but it changes neither the rig nor the place. One choice here covers every block that carries the same equipment signature or the same position.</source>
        <translation>Ein Filterwechsel beginnt einen neuen Aufnahmeblock, ändert aber weder die Ausrüstung noch den Ort. Eine Wahl hier gilt für jeden Block mit derselben Ausrüstungssignatur oder derselben Position.</translation>
    </message>
    <message>
        <source>Observing archive</source>
        <translation>Beobachtungsarchiv</translation>
    </message>
    <message>
        <source>Equipment</source>
        <translation>Ausrüstung</translation>
    </message>
    <message>
        <source>One row per camera, optic and focal length the headers name.</source>
        <translation>Eine Zeile je Kamera, Optik und Brennweite, die die Header nennen.</translation>
    </message>
    <message>
        <source>Setup</source>
        <translation>Setup</translation>
    </message>
    <message>
        <source>The catalogue holds no capture block yet.</source>
        <translation>Der Katalog enthält noch keinen Aufnahmeblock.</translation>
    </message>
    <message>
        <source>No setup described yet. Build one under Equipment, then the signatures above can be pointed at it.</source>
        <translation>Noch kein Setup beschrieben. Legen Sie unter Ausrüstung eines an, dann lassen sich die Signaturen oben darauf verweisen.</translation>
    </message>
    <message>
        <source>Observing site</source>
        <translation>Beobachtungsort</translation>
    </message>
    <message>
        <source>One row per position the headers recorded. Material without coordinates — every ASIAIR night — shares the last row.</source>
        <translation>Eine Zeile je Position, die die Header festhielten. Material ohne Koordinaten – jede ASIAIR-Nacht – teilt sich die letzte Zeile.</translation>
    </message>
    <message>
        <source>Site</source>
        <translation>Standort</translation>
    </message>
    <message>
        <source>No observing site described yet. Add one under Sites, then the positions above can be pointed at it.</source>
        <translation>Noch kein Beobachtungsort beschrieben. Fügen Sie unter Standorte einen hinzu, dann lassen sich die Positionen oben darauf verweisen.</translation>
    </message>
    <message>
        <source>Assign automatically</source>
        <translation>Automatisch zuordnen</translation>
    </message>
    <message>
        <source>Nothing to assign automatically: no signature names exactly one setup and no position lies within reach of one described site, or those choices are already made.</source>
        <translation>Nichts automatisch zuzuordnen: Keine Signatur nennt genau ein Setup und keine Position liegt in Reichweite genau eines beschriebenen Standorts, oder diese Auswahl ist bereits getroffen.</translation>
    </message>
    <message>
        <source>Fills in every signature that names exactly one setup, and every position within reach of one described site. Blocks that already carry an answer are left alone.</source>
        <translation>Füllt jede Signatur aus, die genau ein Setup benennt, und jede Position in Reichweite eines beschriebenen Standorts. Blöcke, die schon eine Antwort tragen, bleiben unberührt.</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Anwenden</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Nothing would change.</source>
        <translation>Es würde sich nichts ändern.</translation>
    </message>
    <message>
        <source>Choose a setup or a site first.</source>
        <translation>Wählen Sie zuerst ein Setup oder einen Standort.</translation>
    </message>
    <message>
        <source>Blocks that get a setup: {count}</source>
        <translation>Blöcke, die ein Setup erhalten: {count}</translation>
    </message>
    <message>
        <source>Blocks that get a site: {count}</source>
        <translation>Blöcke, die einen Standort erhalten: {count}</translation>
    </message>
    <message>
        <source>Of those, blocks that already carried a different answer and have it replaced: {count}</source>
        <translation>Davon Blöcke, die schon eine andere Antwort trugen und sie ersetzt bekommen: {count}</translation>
    </message>
</context>
</TS>
