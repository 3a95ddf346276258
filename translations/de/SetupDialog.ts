<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>SetupDialog</name>
    <message>
        <source>Edit setup</source>
        <translation>Setup bearbeiten</translation>
    </message>
    <message>
        <source>New setup</source>
        <translation>Neues Setup</translation>
    </message>
    <message>
        <source>For example: Widefield rig</source>
        <translation>Zum Beispiel: Weitfeld-Setup</translation>
    </message>
    <message>
        <source>Setup name</source>
        <translation>Name des Setups</translation>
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
        <source>Colour</source>
        <translation>Farbe</translation>
    </message>
    <message>
        <source>A setup is a named camera and telescope combination. Mounts and additional components can be added to this model later.</source>
        <translation>Ein Setup ist eine benannte Kombination aus Kamera und Teleskop. Montierungen und weitere Komponenten können diesem Modell später hinzugefügt werden.</translation>
    </message>
    <message>
        <source>Sensor and light path</source>
        <translation>Sensor und Lichtweg</translation>
    </message>
    <message>
        <source>Recognised in FITS headers</source>
        <translation>In FITS-Headern erkannt</translation>
    </message>
    <message>
        <source>Use recognised sensor values</source>
        <translation>Erkannte Sensorwerte übernehmen</translation>
    </message>
    <message>
        <source>not specified</source>
        <translation>nicht angegeben</translation>
    </message>
    <message>
        <source>none</source>
        <translation>keiner</translation>
    </message>
    <message>
        <source>Sensor width</source>
        <translation>Sensorbreite</translation>
    </message>
    <message>
        <source>Sensor height</source>
        <translation>Sensorhöhe</translation>
    </message>
    <message>
        <source>Pixel size</source>
        <translation>Pixelgröße</translation>
    </message>
    <message>
        <source>Reducer / Barlow</source>
        <translation>Reducer / Barlow</translation>
    </message>
    <message>
        <source>Optional, and only ever used where the FITS header is silent. The reducer or Barlow is a factor on the focal length the header states — leave it empty when your capture software already writes the reduced focal length.</source>
        <translation>Optional und nur dort verwendet, wo der FITS-Header schweigt. Reducer oder Barlow sind ein Faktor auf die Brennweite, die der Header angibt – lassen Sie das Feld leer, wenn Ihr Aufnahmeprogramm bereits die reduzierte Brennweite schreibt.</translation>
    </message>
    <message>
        <source>No sensor values are known from this camera's FITS headers.</source>
        <translation>Aus den FITS-Headern dieser Kamera sind keine Sensorwerte bekannt.</translation>
    </message>
    <message>
        <source>Only unambiguous values from unbinned frames can be transferred.</source>
        <translation>Übernommen werden können nur eindeutige Werte aus ungebinnten Aufnahmen.</translation>
    </message>
    <message>
        <source>A setup with this name already exists.</source>
        <translation>Ein Setup mit diesem Namen gibt es bereits.</translation>
    </message>
</context>
</TS>
