/* The MIDlet alert screen: an applet (IApplet only) that clients of the application manager start
 * while a MIDlet has an alert to show. */
#ifndef JAMS_IMIDLETALERT_H
#define JAMS_IMIDLETALERT_H

#define jams_XRTCLSID_MIDletAlert 0x01088FDCu

#endif
