// Resource ids of the data source, the one place their numbers are written: the resource
// scripts (windres) and the C++ code (through resources/string_ids.h) both include this file.
// windres reads it too, so it holds only #define lines with plain decimal numbers and comments.
#pragma once

// Identity strings: deliberately absent from the table, so Manufacturer, ProductFamily and
// Version.Info load as empty strings.
#define IDS_IDENTITY_MANUFACTURER 0
#define IDS_IDENTITY_FAMILY 1
#define IDS_IDENTITY_INFO 3

// INI key names, loaded into 20-byte buffers at attach (a missing one fails the attach).
#define IDS_KEY_MODEL 11
#define IDS_KEY_PAPER_SIZE 12
#define IDS_KEY_SCAN_MODE 13
#define IDS_KEY_PULL_PUSH_SCAN 14
#define IDS_KEY_DUPLEX_SCANNING 15
#define IDS_TEXT_BRIGHTNESS 16  // in the key range but not a key
#define IDS_KEY_USE_USB 17
#define IDS_KEY_USE_AUTO 18
#define IDS_KEY_IP_NUM 19
#define IDS_KEY_IP_SEL 20
#define IDS_KEY_MANU_IP 21  // loaded, never read or written
#define IDS_KEY_AUTO_IP 22
#define IDS_KEY_RESOLUTION 23
#define IDS_KEY_AUTOMATIC 24
#define IDS_KEY_ROTATION 25
#define IDS_KEY_SHARP 26
#define IDS_KEY_UNIT 27
#define IDS_KEY_TOP 28
#define IDS_KEY_BOTTOM 29
#define IDS_KEY_LEFT 30
#define IDS_KEY_RIGHT 31
#define IDS_KEY_WIDTH 32
#define IDS_KEY_LENGTH 33
#define IDS_TEXT_VERSION 34  // "V1.02", not a key
#define IDS_KEY_SNMP_COMMUNITY 35
#define IDS_KEY_SOCKET_TIMEOUT_MS 36  // device socket time-outs, for tests

// Condition texts of the failure boxes; twain/failure_text.cpp maps each TWCC code to one.
#define IDS_COND_BUMMER 144
#define IDS_COND_LOW_MEMORY 145
#define IDS_COND_MAX_CONNECTIONS 147
#define IDS_COND_OPERATION_ERROR 148
#define IDS_COND_BAD_CAP 149
#define IDS_COND_DISK_WRITE 150  // also shown alone when an output write fails
#define IDS_COND_BAD_PROTOCOL 152
#define IDS_COND_BAD_VALUE 153
#define IDS_COND_SEQ_ERROR 154
#define IDS_COND_UNKNOWN 159

// Operation texts of the failure boxes; each ends in ".  " so the condition text follows a gap.
#define IDS_OP_GENERAL_IDENTITY 160
#define IDS_OP_GENERAL_USER_INTERFACE 161
#define IDS_OP_GENERAL_ENABLE_DS 163
#define IDS_OP_GENERAL_DISABLE_DS 164
#define IDS_OP_GENERAL_OPEN_DS 165
#define IDS_OP_GENERAL_CLOSE_DS 166
#define IDS_OP_GENERAL_CAPS 167
#define IDS_OP_GENERAL_STATUS 168
#define IDS_OP_GENERAL_PENDING_XFER 169
#define IDS_OP_GENERAL_SETUP_MEM_XFER 172
#define IDS_OP_GENERAL_SETUP_FILE_XFER 173
#define IDS_OP_GENERAL_XFER_GROUP 174
#define IDS_OP_GENERAL_TRANSFER 182  // DAT_IMAGEINFO's text
#define IDS_OP_GENERAL_IMAGE_INFO 183  // DAT_IMAGELAYOUT's text
#define IDS_OP_GENERAL_IMAGE_MEM_XFER 185
#define IDS_OP_GENERAL_IMAGE_NATIVE_XFER 186
#define IDS_OP_GENERAL_IMAGE_FILE_XFER 187

// Scan dialog (IDD_AUTO_SCAN, IDD_MANUAL_SCAN) control texts.
#define IDS_LABEL_DOCUMENT_SIZE 201
#define IDS_LABEL_SCAN_MODE 202
#define IDS_LABEL_RESOLUTION 203
#define IDS_LABEL_SCAN_TYPE 204
#define IDS_LABEL_DUPLEX_SCANNING 205
#define IDS_BUTTON_HELP 207
#define IDS_BUTTON_ABOUT 208
#define IDS_BUTTON_LAN_USB 210
#define IDS_BUTTON_SCAN 211
#define IDS_BUTTON_CLOSE 212
// The Scan button's text when the application asked for the settings only.
#define IDS_BUTTON_SETTINGS_OK 213

// Document size names, one per PaperSizeTable row, in row order.
#define IDS_PAPER_NAME_A3_SEF 251
#define IDS_PAPER_NAME_B4_SEF 252
#define IDS_PAPER_NAME_A4_SEF 253
#define IDS_PAPER_NAME_B5_SEF 254
#define IDS_PAPER_NAME_A5_SEF 255
#define IDS_PAPER_NAME_FLS_8_QUARTER_BY_13_IN 256
#define IDS_PAPER_NAME_FLS_8_HALF_BY_13_IN 257
#define IDS_PAPER_NAME_FLS_220_BY_330_MM 258
#define IDS_PAPER_NAME_FLS_8_EIGHTH_BY_13_QUARTER_IN 259
#define IDS_PAPER_NAME_FLS_8_BY_13_IN 260
#define IDS_PAPER_NAME_A4_LEF 261
#define IDS_PAPER_NAME_B5_LEF 262
#define IDS_PAPER_NAME_A5_LEF 263
#define IDS_PAPER_NAME_11X17 264
#define IDS_PAPER_NAME_LEGAL_SEF 265
#define IDS_PAPER_NAME_LETTER_SEF 266
#define IDS_PAPER_NAME_INVOICE_SEF 267
#define IDS_PAPER_NAME_LETTER_LEF 268
#define IDS_PAPER_NAME_INVOICE_LEF 269
#define IDS_PAPER_NAME_8K_SEF 270
#define IDS_PAPER_NAME_16K_SEF 271
#define IDS_PAPER_NAME_16K_LEF 272
#define IDS_PAPER_NAME_CUSTOM 273  // never listed in the document size list

// List entries of the scan and preview dialogs.
#define IDS_MODE_FULL_COLOR 301
#define IDS_MODE_GRAY 302
#define IDS_MODE_BW_PHOTO 303
#define IDS_MODE_TEXT 304
#define IDS_RESOLUTION_150 305
#define IDS_RESOLUTION_300 306
#define IDS_RESOLUTION_600 307
#define IDS_SCAN_TYPE_PULL 311
#define IDS_SCAN_TYPE_PUSH 312
#define IDS_DUPLEX_OFF 313
#define IDS_DUPLEX_ON 314
#define IDS_ROTATION_NONE 315
#define IDS_ROTATION_RIGHT_90 316
#define IDS_ROTATION_LEFT_90 317
#define IDS_UNIT_INCH 318
#define IDS_UNIT_CENTIMETRE 319
#define IDS_UNIT_PIXEL 320

// I/O type dialog and the network search dialog.
#define IDS_IO_TYPE_TITLE 321
#define IDS_IO_TYPE_USB 322
#define IDS_IO_TYPE_NETWORK 323
#define IDS_BUTTON_SEARCH 324
#define IDS_BUTTON_CONNECT 325
#define IDS_BUTTON_OK 326
#define IDS_BUTTON_CANCEL 327
#define IDS_SEARCH_TITLE 331
#define IDS_BUTTON_STOP 332
#define IDS_COLUMN_IP_ADDRESS 333
#define IDS_COLUMN_DEVICE_NAME 334

// Push-scan dialog.
#define IDS_PUSH_SCAN_TITLE 341
#define IDS_PUSH_SCAN_PROMPT 342

// Progress captions and device messages.
#define IDS_PROGRESS_FLATBED 351
#define IDS_PROGRESS_ADF 352
#define IDS_PROGRESS_DUPLEX 353
#define IDS_READ_DATA_ERROR 354
#define IDS_SCANNER_NOT_READY 355
#define IDS_DOCUMENT_JAM 356
#define IDS_MACHINE_ERROR 357
#define IDS_SCANNER_BUSY 358
#define IDS_NOT_ENOUGH_DISC_SPACE 361  // its leading blank is replaced by the drive letter
#define IDS_PROGRESS_ESC_HINT 362
#define IDS_ADF_DUPLEX_NO_PAPER 363
#define IDS_CONNECT_OK 365

// Tooltips of the six tool buttons, in button order.
#define IDS_TIP_BRIGHTNESS_CONTRAST 401
#define IDS_TIP_SHARP 402
#define IDS_TIP_CURVES 403
#define IDS_TIP_LEVELS 404
#define IDS_TIP_COLOR_BALANCE 405
#define IDS_TIP_HUE_SATURATION 406

// Device name before a probe, and the scanning progress captions.
#define IDS_UNKNOWN_DEVICE 411
#define IDS_PROGRESS_TRUE_COLOR 412  // the final scan's caption by mode class: colour, grey, bi-level
#define IDS_PROGRESS_GRAY 413
#define IDS_PROGRESS_BW_PHOTO 414
#define IDS_PROGRESS_BW 415  // scan mode 5 (Text)
#define IDS_PROGRESS_PRESCAN 416

// Scan, prescan and transfer notices; IDS_ILLEGAL_NUMBER to IDS_MEMORY_NOT_ENOUGH carry the
// warning icon.
#define IDS_NO_SCANNING_DATA 421
#define IDS_SCAN_AREA_TOO_SMALL 422
#define IDS_PRESCAN_NOT_ON_ADF 423
#define IDS_ILLEGAL_NUMBER 431
#define IDS_MEMORY_NOT_ENOUGH 435
#define IDS_AREA_TOO_BIG 441
#define IDS_TRANSFERRING 442

// Preview dialog and the rest of the scan dialog texts.
#define IDS_LABEL_WIDTH 461
#define IDS_LABEL_HEIGHT 462
#define IDS_BUTTON_PRESCAN 463
#define IDS_BUTTON_CLEAR 464
#define IDS_LABEL_SCANNING_MODE 471
#define IDS_RADIO_AUTO 472
#define IDS_RADIO_MANUAL 473
#define IDS_LABEL_IMAGE_SIZE 474
#define IDS_LABEL_ROTATION 475
#define IDS_BUTTON_DEFAULT 476

// Progress dialog texts.
#define IDS_TRANSFERRING_IMAGE 481
#define IDS_CANCEL 482

// Adjustment tool dialogs: the shared buttons, then each tool's title and labels.
#define IDS_TOOL_OK 486
#define IDS_TOOL_DEFAULT 487
#define IDS_TOOL_CANCEL 488
#define IDS_BRIGHTNESS_CONTRAST_TITLE 491
#define IDS_BRIGHTNESS_LABEL 492
#define IDS_CONTRAST_LABEL 493
#define IDS_SHARP_TITLE 501
#define IDS_SHARP_LABEL 502
#define IDS_CURVES_TITLE 506
#define IDS_CURVES_INPUT 507
#define IDS_CURVES_OUTPUT 508
#define IDS_LEVELS_TITLE 511
#define IDS_LEVELS_INPUT 512
#define IDS_LEVELS_OUTPUT 513
#define IDS_COLOR_BALANCE_TITLE 516
#define IDS_BALANCE_SHADOWS 517
#define IDS_BALANCE_MIDTONES 518
#define IDS_BALANCE_HIGHLIGHTS 519
#define IDS_BALANCE_CYAN 520
#define IDS_BALANCE_RED 521
#define IDS_BALANCE_MAGENTA 522
#define IDS_BALANCE_GREEN 523
#define IDS_BALANCE_YELLOW 524
#define IDS_BALANCE_BLUE 525
#define IDS_HUE_SATURATION_TITLE 531
#define IDS_HUE_LABEL 532
#define IDS_SATURATION_LABEL 533
#define IDS_LIGHTNESS_LABEL 534

// Dialog templates.
#define IDD_PREVIEW 651
#define IDD_AUTO_SCAN 671
#define IDD_MANUAL_SCAN 711
#define IDD_PROGRESS 721
#define IDD_ABOUT 731
#define IDD_BRIGHTNESS_CONTRAST 751
#define IDD_SHARP 761
#define IDD_CURVES 771
#define IDD_LEVELS 791
#define IDD_COLOR_BALANCE 811
#define IDD_HUE_SATURATION 831
#define IDD_BUSY_WINDOW 901
#define IDD_IO_TYPE 911
#define IDD_SEARCH 921
#define IDD_PUSH_SCAN 931

// Controls of the progress dialog.
#define IDC_PROGRESS_TEXT 722
#define IDC_PROGRESS_PERCENT 723
#define IDC_PROGRESS_CANCEL 2  // IDCANCEL (winuser.h), so Esc presses it

// Controls of the I/O type dialog.
#define IDC_IO_USB 912
#define IDC_IO_NETWORK 913
#define IDC_IO_ADDRESS 914  // IP address control
#define IDC_IO_SEARCH 915
#define IDC_IO_CONNECT 916  // the default button

// Controls of the network search dialog.
#define IDC_SEARCH_LIST 922  // list view: address, device name
#define IDC_SEARCH_START 923
#define IDC_SEARCH_STOP 924
#define IDC_SEARCH_TIME 925  // "n %" while a search runs

// Cursors of the area selection.
#define IDC_CURSOR_MOVE_CROSS 611  // cross with four arrowheads
#define IDC_CURSOR_OPEN_HAND 612  // white hand with raised fingers
#define IDC_CURSOR_GRAB_HAND 613  // outlined grabbing hand

// Bitmaps (32 x 32 buttons; each "Down" one is shown while its button is pressed or current,
// 8 x 8 triangles for Levels).
#define IDB_BRIGHTNESS_CONTRAST 621
#define IDB_BRIGHTNESS_CONTRAST_DOWN 622
#define IDB_SHARP 623
#define IDB_SHARP_DOWN 624
#define IDB_CURVES 625  // also the Curves "smooth" type button
#define IDB_CURVES_DOWN 626
#define IDB_CURVE_LINE 627
#define IDB_CURVE_LINE_DOWN 628
#define IDB_CURVE_SEGMENTS 629
#define IDB_CURVE_SEGMENTS_DOWN 630
#define IDB_CURVE_GAMMA 631
#define IDB_CURVE_GAMMA_DOWN 632
#define IDB_LEVELS 633
#define IDB_LEVELS_DOWN 634
#define IDB_TRIANGLE_WHITE 635
#define IDB_TRIANGLE_GRAY 636
#define IDB_TRIANGLE_BLACK 637
#define IDB_COLOR_BALANCE 638
#define IDB_COLOR_BALANCE_DOWN 639
#define IDB_HUE_SATURATION 640
#define IDB_HUE_SATURATION_DOWN 641

// Controls of the preview dialog.
#define IDC_PREVIEW_AREA 652  // the image frame with the rulers in its margins
#define IDC_PREVIEW_FRAME 653  // the image frame
#define IDC_PREVIEW_WIDTH 655
#define IDC_PREVIEW_HEIGHT 656
#define IDC_PREVIEW_CLEAR 657
#define IDC_PREVIEW_UNIT 658
#define IDC_PREVIEW_PRESCAN 659
#define IDC_PREVIEW_HELP 660
#define IDC_PREVIEW_WIDTH_LABEL 661
#define IDC_PREVIEW_HEIGHT_LABEL 662

// Controls of the Auto and Manual scan dialogs (Close is IDCANCEL, so Esc and the close box press
// it). Rotation and its label are only in a language module's templates.
#define IDC_SCAN_PAPER 672
#define IDC_SCAN_MODE 673
#define IDC_SCAN_RESOLUTION 674
#define IDC_SCAN_TYPE 675
#define IDC_SCAN_DUPLEX 676
#define IDC_SCAN_AUTO 677
#define IDC_SCAN_MANUAL 678
#define IDC_SCAN_IMAGE_SIZE 679
#define IDC_SCAN_LAN_USB 680
#define IDC_SCAN_SCAN 681
#define IDC_SCAN_ABOUT 682
#define IDC_SCAN_ROTATION 683
#define IDC_SCAN_DEFAULT 684  // Manual only
#define IDC_SCAN_PAPER_LABEL 691
#define IDC_SCAN_MODE_LABEL 692
#define IDC_SCAN_RESOLUTION_LABEL 693
#define IDC_SCAN_TYPE_LABEL 694
#define IDC_SCAN_DUPLEX_LABEL 695
#define IDC_SCAN_DUPLEX_COLON 696
#define IDC_SCAN_MODE_GROUP 697
#define IDC_SCAN_IMAGE_SIZE_LABEL 698
#define IDC_SCAN_ROTATION_LABEL 699

// The six owner-drawn tool buttons of the Manual scan dialog, in tooltip and bitmap order.
#define IDC_TOOL_BRIGHTNESS_CONTRAST 712
#define IDC_TOOL_SHARP 713
#define IDC_TOOL_CURVES 714
#define IDC_TOOL_LEVELS 715
#define IDC_TOOL_COLOR_BALANCE 716
#define IDC_TOOL_HUE_SATURATION 717

// Controls every adjustment tool dialog has: the "before" and "after" thumbnails and Default
// (the same number as the Manual scan dialog's Default); OK and Cancel are IDOK and IDCANCEL.
#define IDC_TOOL_BEFORE 741
#define IDC_TOOL_AFTER 742
#define IDC_TOOL_DEFAULT 684

// Controls of the Brightness/Contrast tool (IDD_BRIGHTNESS_CONTRAST).
#define IDC_BC_BRIGHTNESS_SCROLL 752
#define IDC_BC_BRIGHTNESS 753
#define IDC_BC_CONTRAST_SCROLL 754
#define IDC_BC_CONTRAST 755
#define IDC_BC_BRIGHTNESS_LABEL 756
#define IDC_BC_CONTRAST_LABEL 757
#define IDC_BC_BRIGHTNESS_PERCENT 758  // the "%" after each box
#define IDC_BC_CONTRAST_PERCENT 759

// Controls of the Sharp tool (IDD_SHARP).
#define IDC_SHARP_SCROLL 762
#define IDC_SHARP_VALUE 763
#define IDC_SHARP_LABEL 764

// Controls of the Hue/Saturation tool (IDD_HUE_SATURATION); the swatches red, yellow, green,
// cyan, blue, magenta in that order.
#define IDC_HS_HUE_SCROLL 832
#define IDC_HS_HUE 833
#define IDC_HS_SATURATION_SCROLL 834
#define IDC_HS_SATURATION 835
#define IDC_HS_LIGHTNESS_SCROLL 836
#define IDC_HS_LIGHTNESS 837
#define IDC_HS_SWATCH_RED 845
#define IDC_HS_SWATCH_YELLOW 846
#define IDC_HS_SWATCH_GREEN 847
#define IDC_HS_SWATCH_CYAN 848
#define IDC_HS_SWATCH_BLUE 849
#define IDC_HS_SWATCH_MAGENTA 850
#define IDC_HS_HUE_LABEL 851
#define IDC_HS_SATURATION_LABEL 852
#define IDC_HS_LIGHTNESS_LABEL 853

// Controls of the About box (its OK is IDOK) and of the push-scan dialog (Close is IDCANCEL).
#define IDC_ABOUT_PRODUCT 732
#define IDC_ABOUT_VERSION 733
#define IDC_PUSH_PROMPT 932

// Controls of the Curves dialog (IDD_CURVES).
#define IDC_CURVE_FRAME 772
#define IDC_CURVE_BOX 774
#define IDC_CURVE_GRADIENT 775
#define IDC_CURVE_GAMMA_SCROLL 776
#define IDC_CURVE_GAMMA_EDIT 777
#define IDC_CURVE_GAMMA_PERCENT 778
#define IDC_CURVE_INPUT 779
#define IDC_CURVE_OUTPUT 780
#define IDC_CURVE_TYPE_FRAME 781
#define IDC_CURVE_LINE 782
#define IDC_CURVE_SEGMENTS 783
#define IDC_CURVE_GAMMA 784
#define IDC_CURVE_SMOOTH 785
#define IDC_CURVE_INPUT_LABEL 786
#define IDC_CURVE_OUTPUT_LABEL 787

// Controls of the Levels dialog (IDD_LEVELS).
#define IDC_LEVELS_FRAME 792
#define IDC_LEVELS_IN_BLACK 794
#define IDC_LEVELS_GAMMA 795
#define IDC_LEVELS_IN_WHITE 796
#define IDC_LEVELS_HISTOGRAM 797  // one pixel wide: the histogram's origin, top and bottom
#define IDC_LEVELS_OUT_BLACK 798
#define IDC_LEVELS_OUT_WHITE 799
#define IDC_LEVELS_OUTPUT_BAR 800
#define IDC_LEVELS_INPUT_LABEL 801
#define IDC_LEVELS_OUTPUT_LABEL 802

// Controls of the Color Balance dialog (IDD_COLOR_BALANCE).
#define IDC_BALANCE_SHADOWS 812
#define IDC_BALANCE_MIDTONES 813
#define IDC_BALANCE_HIGHLIGHTS 814
#define IDC_BALANCE_CYAN_RED_SCROLL 815
#define IDC_BALANCE_CYAN_RED_EDIT 816
#define IDC_BALANCE_MAGENTA_GREEN_SCROLL 817
#define IDC_BALANCE_MAGENTA_GREEN_EDIT 818
#define IDC_BALANCE_YELLOW_BLUE_SCROLL 819
#define IDC_BALANCE_YELLOW_BLUE_EDIT 820
#define IDC_BALANCE_CYAN 821
#define IDC_BALANCE_RED 822
#define IDC_BALANCE_MAGENTA 823
#define IDC_BALANCE_GREEN 824
#define IDC_BALANCE_YELLOW 825
#define IDC_BALANCE_BLUE 826
